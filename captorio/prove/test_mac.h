// A capture environment on the in-memory Mac for tests: the laptop scenario
// (built-in speakers as default output), a fake process platform and clock, a fresh
// capture state, recorded diagnostics and a pipe standing in for standard
// output.
#ifndef CAPTORIO_PROVE_TEST_MAC_H_
#define CAPTORIO_PROVE_TEST_MAC_H_

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "cattura/ambiente.h"
#include "prove/test_supporto.h"
#include "simmac/mac_in_memoria.h"
#include "processi_finti.h"
#include "tubo.h"

namespace captorio::prove {

inline constexpr piattaforma::AudioObjectID kAltoparlanti = 42;
inline constexpr piattaforma::AudioObjectID kCuffie = 43;
inline constexpr long kPadre = 4242;

struct MacDiProva {
  simmac::MacInMemoria mac{*simmac::Scenario("completo")};
  SistemaFinto sistema;
  piattaforma::ProcessiFinti processi;  // the parent stays kPadre until a test changes it
  OrologioFinto orologio;
  StatoCattura stato;
  DiagnosticaRegistrata log;
  int lettura = -1;
  int scrittura = -1;
  Ambiente ambiente{mac, sistema, processi, orologio, stato, -1, kPadre};

  MacDiProva() {
    std::signal(SIGPIPE, SIG_IGN);
    // The process's stop flag: a test stops a command by setting it, and
    // every test starts with it clear.
    gInterrupted = 0;
    processi.padre = static_cast<std::int32_t>(kPadre);
    // Teardown waits give the real consumer thread the time it needs.
    orologio.suDormi = [this](std::chrono::milliseconds d) {
      if (d == std::chrono::milliseconds(100)) sistema.AttendiFili();
    };
    mac.Stato().defaultOutput = kAltoparlanti;
    int fds[2];
    // Room for a whole test's stream, so that no reader thread is needed.
    if (piattaforma::ApriTuboCapiente(fds, 1 << 20) == 0) {
      lettura = fds[0];
      scrittura = fds[1];
    }
    ambiente.fdUscita = scrittura;
  }
  ~MacDiProva() {
    sistema.AttendiFili();  // a thread left behind may still read the ring
    if (lettura >= 0) close(lettura);
    if (scrittura >= 0) close(scrittura);
    RingBufferFree(stato.gRing);
    gInterrupted = 0;
  }
  void ChiudiScrittura() {
    if (scrittura >= 0) close(scrittura);
    scrittura = -1;
  }
  void ChiudiLettura() {
    if (lettura >= 0) close(lettura);
    lettura = -1;
  }
  // Everything written so far (the write end must be closed first to read to
  // the end; otherwise reads what is there without waiting).
  std::vector<unsigned char> Uscita() {
    std::vector<unsigned char> tutto;
    if (lettura < 0) return tutto;
    fcntl(lettura, F_SETFL, fcntl(lettura, F_GETFL) | O_NONBLOCK);
    unsigned char buffer[65536];
    for (;;) {
      const ssize_t n = read(lettura, buffer, sizeof buffer);
      if (n <= 0) break;
      tutto.insert(tutto.end(), buffer, buffer + n);
    }
    return tutto;
  }
  void ImpostaFormato(double rate, std::uint32_t channels, std::uint32_t flags,
                      std::uint32_t bits = 32) {
    const std::uint32_t bytes = bits / 8 * ((flags & piattaforma::kFormatFlagIsNonInterleaved) ? 1 : channels);
    mac.Stato().tapFormat = {rate, piattaforma::kAudioFormatLinearPCM, flags, bytes, 1, bytes, channels,
                             bits, 0};
  }
  // The nominal rate of a device, set before anything is built on it.
  void ImpostaFrequenza(piattaforma::AudioObjectID device, double rate) {
    mac.Stato().TrovaDispositivo(device)->nominalSampleRate = rate;
  }
  // Changes the default output the way another process would.
  [[nodiscard]] piattaforma::OSStatus CambiaDefaultOutput(piattaforma::AudioObjectID device) {
    piattaforma::PropertyAddress a{piattaforma::sel::kDefaultOutputDevice};
    return mac.SetPropertyData(piattaforma::kSystemObject, a, 0, nullptr, sizeof device, &device);
  }
};

inline constexpr std::uint32_t kFloat = piattaforma::kFormatFlagIsFloat | piattaforma::kFormatFlagIsPacked;
inline constexpr std::uint32_t kFloatPlanare = kFloat | piattaforma::kFormatFlagIsNonInterleaved;

}  // namespace captorio::prove

#endif  // CAPTORIO_PROVE_TEST_MAC_H_
