// Replays fuzz inputs without libFuzzer: every file named on the command
// line, or every file inside a named folder, goes once through the target's
// LLVMFuzzerTestOneInput. A broken property aborts, so the test fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool leggi(const std::filesystem::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg(argv[i]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      for (const auto& e : std::filesystem::directory_iterator(arg, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(arg);
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "nessun input da riprodurre\n");
    return 2;
  }
  for (const auto& f : files) {
    std::string dati;
    if (!leggi(f, dati)) {
      std::fprintf(stderr, "illeggibile: %s\n", f.c_str());
      return 2;
    }
    std::fprintf(stderr, "riproduco %s (%zu byte)\n", f.c_str(), dati.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(dati.data()), dati.size());
  }
  std::printf("%zu input riprodotti\n", files.size());
  return 0;
}
