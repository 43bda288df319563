/*
 * Keeps one JSON document in a folder's stato.json, shared by every process that opens the folder.
 * Istantanea re-reads the file only when its stat signature (inode, size, modification and change
 * times) differs from the last one seen, and otherwise hands back the cached document. Aggiorna
 * takes an exclusive flock on stato.lock, reads the file afresh, lets the caller edit it and, when
 * the caller returns true, replaces the file through a temporary and refreshes the cache. The
 * mutex orders this object's own threads, while flock orders processes.
 */
#include "simmac/stato_condiviso.h"

#include "piattaforma/file.h"
#include "piattaforma/file_intero.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace simmac {

namespace {

std::string ErroreSistema(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

nlohmann::json LeggiFile(const std::string& percorso) {
  std::optional<std::string> testo = piattaforma::LeggiFileIntero(percorso);
  // A missing or unreadable file, malformed JSON and a non-object top level all read as an empty
  // object, so callers never meet a parse failure.
  if (!testo) return nlohmann::json::object();
  nlohmann::json doc = nlohmann::json::parse(*testo, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return nlohmann::json::object();
  return doc;
}

std::optional<std::string> ScriviAtomico(const std::string& percorso, const std::string& testo) {
  // The pid in the temporary name keeps processes from sharing one temporary file.
  const std::string tmp = percorso + ".tmp." + std::to_string(::getpid());
  const std::optional<piattaforma::ErroreFile> errore =
      piattaforma::SostituisciFile(percorso, testo, tmp);
  if (!errore) return std::nullopt;
  const char* passo = "";
  switch (errore->passo) {
    case piattaforma::PassoFile::kApertura: passo = "open "; break;
    case piattaforma::PassoFile::kLettura:
    case piattaforma::PassoFile::kScrittura: passo = "write "; break;
    case piattaforma::PassoFile::kSincronizzazione: passo = "fsync "; break;
    case piattaforma::PassoFile::kRinomina: passo = "rename "; break;
    // The new state is in place; only its lasting through a crash is in doubt.
    case piattaforma::PassoFile::kSincronizzazioneCartella: return std::nullopt;
  }
  // The message names the failing step and the temporary path, followed by the system's text for
  // the recorded errno.
  return passo + tmp + ": " + std::strerror(errore->errore);
}

}  // namespace

StatoCondiviso::StatoCondiviso(std::string cartella) : cartella_(std::move(cartella)) {}

std::string StatoCondiviso::PercorsoStato() const { return cartella_ + "/stato.json"; }

std::optional<StatoCondiviso::Firma> StatoCondiviso::FirmaFile() const {
  struct stat st {};
  if (::stat(PercorsoStato().c_str(), &st) != 0) return std::nullopt;
  Firma f;
  f.inode = st.st_ino;
  f.size = static_cast<unsigned long long>(st.st_size);
  f.mtimeNs = piattaforma::ModificaNs(st);
  f.ctimeNs = piattaforma::CambioNs(st);
  return f;
}

nlohmann::json StatoCondiviso::Leggi(bool* cambiato) { return *Istantanea(cambiato); }

std::shared_ptr<const nlohmann::json> StatoCondiviso::Istantanea(bool* cambiato) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<Firma> firma = FirmaFile();
  // The first call always counts as a change, even when the file is missing; after that, a file
  // that stays missing keeps the same empty signature.
  bool diverso = !letto_ || firma != firma_;
  if (diverso) {
    documento_ = std::make_shared<const nlohmann::json>(
        firma ? LeggiFile(PercorsoStato()) : nlohmann::json::object());
    // The file may have been replaced between stat and read; taking the
    // signature again after reading would only narrow that window, and the
    // next call sees the newer file anyway.
    firma_ = firma;
    letto_ = true;
  }
  // cambiato may be null when the caller only wants the document.
  if (cambiato) *cambiato = diverso;
  return documento_;
}

std::optional<std::string> StatoCondiviso::Aggiorna(
    const std::function<bool(nlohmann::json&)>& modifica) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string percorsoLock = cartella_ + "/stato.lock";
  // The lock is a separate file because stato.json is replaced by rename, so a lock held on the
  // old stato.json would not stop a writer that opens the new one.
  int lfd = ::open(percorsoLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lfd < 0) return ErroreSistema("open " + percorsoLock);
  // Only an interrupted wait is retried; any other failure closes the descriptor and returns the
  // message.
  while (::flock(lfd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      std::string e = ErroreSistema("flock " + percorsoLock);
      ::close(lfd);
      return e;
    }
  }
  // The edit starts from the file rather than the cache, so it builds on the latest write by any
  // process; this is why concurrent increments are not lost.
  nlohmann::json doc = LeggiFile(PercorsoStato());
  std::optional<std::string> errore;
  if (modifica(doc)) {
    errore = ScriviAtomico(PercorsoStato(), doc.dump(1) + "\n");
    if (!errore) {
      documento_ = std::make_shared<const nlohmann::json>(std::move(doc));
      // Recording the signature of our own write keeps the next Istantanea from reporting it as a
      // change by someone else.
      firma_ = FirmaFile();
      letto_ = true;
    }
  }
  ::flock(lfd, LOCK_UN);
  ::close(lfd);
  // No value both when the caller declined the change and when the write succeeded.
  return errore;
}

std::optional<std::string> StatoCondiviso::Crea(const std::string& cartella,
                                                const nlohmann::json& documento) {
  std::error_code ec;
  std::filesystem::create_directories(cartella, ec);
  if (ec) return "create_directories " + cartella + ": " + ec.message();
  StatoCondiviso stato(cartella);
  // Crea replaces whatever document the folder held.
  return stato.Aggiorna([&](nlohmann::json& doc) {
    doc = documento;
    return true;
  });
}

}  // namespace simmac
