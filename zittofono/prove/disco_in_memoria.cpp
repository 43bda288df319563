/*
 * Keeps an in-memory disk that maps normalized path strings to inode numbers, with file data and
 * names each held in a live and a durable copy. Every operation except Elenca and Leggi goes
 * through Fatto, which counts it, appends it to ordine and runs dopoOperazione. That lets a test
 * follow each write step by step, while faults set in guasti make chosen calls fail. Descriptors
 * map to inode numbers until closed. DopoCrash rebuilds a disk from the durable names and the
 * synced data.
 */
#include "prove/disco_in_memoria.h"

#include <cerrno>
#include <cstring>

namespace zittofono {
namespace {

// Pairs an errno code with its system text.
Esito Errore(int e) { return {e, std::strerror(e)}; }

}  // namespace

// Normalizes the path and drops trailing slashes while keeping a lone "/", so "a/b/", "a/./b" and
// "a/b" share one key.
std::string DiscoInMemoria::Chiave(const std::filesystem::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Runs the hook after the call's effect is applied, so a test sees the state the operation just
// left.
Esito DiscoInMemoria::Fatto(const char* operazione, Esito esito) {
  ++chiamate[operazione];
  ordine.push_back(operazione);
  if (dopoOperazione) dopoOperazione();
  return esito;
}

Esito DiscoInMemoria::CreaCartelle(const std::filesystem::path& cartella) {
  if (guasti.creaCartelle) return Fatto("creaCartelle", Errore(EACCES));
  // Walks up from the folder toward the root and marks each level. A level already taken by a file
  // fails with ENOTDIR, and the deeper levels marked before it stay marked.
  for (std::filesystem::path p = std::filesystem::path(Chiave(cartella));
       !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (nomi_.count(Chiave(p)) != 0) return Fatto("creaCartelle", Errore(ENOTDIR));
    cartelle_.insert(Chiave(p));
  }
  return Fatto("creaCartelle", {});
}

std::optional<std::vector<std::string>> DiscoInMemoria::Elenca(
    const std::filesystem::path& cartella) {
  // Counted here, but not recorded in ordine and not passed to the hook, like Leggi.
  ++chiamate["elenca"];
  if (guasti.elenca || cartelle_.count(Chiave(cartella)) == 0) return std::nullopt;
  std::vector<std::string> nomi;
  // Keeps only names whose parent key equals the folder's key, so only direct children are listed.
  for (const auto& [percorso, inode] : nomi_) {
    const std::filesystem::path p(percorso);
    if (Chiave(p.parent_path()) == Chiave(cartella)) nomi.push_back(p.filename().string());
  }
  return nomi;
}

std::optional<std::string> DiscoInMemoria::Leggi(const std::filesystem::path& file) {
  ++chiamate["leggi"];
  const auto it = nomi_.find(Chiave(file));
  if (guasti.leggi || it == nomi_.end()) return std::nullopt;
  return inode_.at(it->second).dati;
}

DiscoDiari::Descrittore DiscoInMemoria::ApriPerScrivere(const std::filesystem::path& file,
                                                        unsigned permessi) {
  const std::string k = Chiave(file);
  // Opening needs the parent folder in cartelle_. Otherwise the call is recorded as failing with
  // EACCES and -1 is returned.
  if (guasti.apri || cartelle_.count(Chiave(std::filesystem::path(k).parent_path())) == 0) {
    Fatto("apri", Errore(EACCES));
    return -1;
  }
  auto it = nomi_.find(k);
  int numero;
  // A new name gets a fresh inode with the given permissions. An existing one is emptied and keeps
  // its old permissions.
  if (it == nomi_.end()) {
    numero = prossimoInode_++;
    inode_[numero].permessi = permessi;
    nomi_[k] = numero;
  } else {
    numero = it->second;
    inode_[numero].dati.clear();
  }
  // Descriptors start at 3 and are never reused.
  const Descrittore fd = prossimoFd_++;
  aperti_[fd] = numero;
  Fatto("apri", {});
  return fd;
}

std::int64_t DiscoInMemoria::Scrivi(Descrittore fd, std::string_view dati) {
  const auto it = aperti_.find(fd);
  if (it == aperti_.end()) {
    Fatto("scrivi", Errore(EBADF));
    return -1;
  }
  // With scritturaCorta one byte fewer is stored and reported, so the caller sees a short write.
  if (guasti.scritturaCorta && !dati.empty()) dati.remove_suffix(1);
  inode_.at(it->second).dati.append(dati);
  Fatto("scrivi", {});
  return static_cast<std::int64_t>(dati.size());
}

bool DiscoInMemoria::Sincronizza(Descrittore fd) {
  const auto it = aperti_.find(fd);
  if (guasti.sincronizza || it == aperti_.end()) {
    Fatto("sincronizza", Errore(EIO));
    return false;
  }
  Inode& inode = inode_.at(it->second);
  // Data moves into the durable view only here.
  inode.durevoli = inode.dati;
  Fatto("sincronizza", {});
  return true;
}

void DiscoInMemoria::Chiudi(Descrittore fd) {
  aperti_.erase(fd);
  Fatto("chiudi", {});
}

Esito DiscoInMemoria::Rinomina(const std::filesystem::path& da,
                               const std::filesystem::path& a) {
  // Moving the name keeps the inode, so data and permissions go with it, and an existing target
  // name is replaced. The new name becomes durable only at SincronizzaCartella.
  const auto it = nomi_.find(Chiave(da));
  if (guasti.rinomina) return Fatto("rinomina", Errore(EACCES));
  if (it == nomi_.end()) return Fatto("rinomina", Errore(ENOENT));
  const int numero = it->second;
  nomi_.erase(it);
  nomi_[Chiave(a)] = numero;
  return Fatto("rinomina", {});
}

Esito DiscoInMemoria::Rimuovi(const std::filesystem::path& file) {
  if (guasti.rimuovi) return Fatto("rimuovi", Errore(EACCES));
  // Removes the live name only. DopoCrash treats a durable name missing from the live view as
  // deleted.
  if (nomi_.erase(Chiave(file)) == 0) return Fatto("rimuovi", Errore(ENOENT));
  return Fatto("rimuovi", {});
}

bool DiscoInMemoria::SincronizzaCartella(const std::filesystem::path& cartella) {
  const std::string c = Chiave(cartella);
  if (guasti.sincronizzaCartella || cartelle_.count(c) == 0) {
    Fatto("sincronizzaCartella", Errore(EIO));
    return false;
  }
  // Names in this folder now last as they are.
  for (auto it = nomiDurevoli_.begin(); it != nomiDurevoli_.end();) {
    if (Chiave(std::filesystem::path(it->first).parent_path()) == c) {
      it = nomiDurevoli_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [percorso, numero] : nomi_) {
    if (Chiave(std::filesystem::path(percorso).parent_path()) == c) {
      nomiDurevoli_[percorso] = numero;
    }
  }
  Fatto("sincronizzaCartella", {});
  return true;
}

std::unique_ptr<DiscoInMemoria> DiscoInMemoria::DopoCrash() const {
  auto disco = std::make_unique<DiscoInMemoria>();
  disco->cartelle_ = cartelle_;
  // Carries the inode counter over, so files created after the crash get new numbers.
  disco->prossimoInode_ = prossimoInode_;
  for (const auto& [percorso, numero] : nomiDurevoli_) {
    // A deletion may reach the disk before the folder is synced; assume it
    // did, the worse case for a journal that must cover a mute.
    if (nomi_.count(percorso) == 0) continue;
    Inode inode = inode_.at(numero);
    inode.dati = inode.durevoli;  // unsynced data is lost
    disco->inode_[numero] = inode;
    disco->nomi_[percorso] = numero;
    disco->nomiDurevoli_[percorso] = numero;
  }
  return disco;
}

void DiscoInMemoria::Metti(const std::filesystem::path& file, const std::string& dati) {
  const std::string k = Chiave(file);
  cartelle_.insert(Chiave(std::filesystem::path(k).parent_path()));
  const int numero = prossimoInode_++;
  // The data counts as already synced, and the permissions are 0600.
  inode_[numero] = Inode{dati, dati, 0600};
  nomi_[k] = numero;
  nomiDurevoli_[k] = numero;
}

std::optional<std::string> DiscoInMemoria::Contenuto(const std::filesystem::path& file) const {
  const auto it = nomi_.find(Chiave(file));
  if (it == nomi_.end()) return std::nullopt;
  return inode_.at(it->second).dati;
}

std::optional<unsigned> DiscoInMemoria::Permessi(const std::filesystem::path& file) const {
  const auto it = nomi_.find(Chiave(file));
  if (it == nomi_.end()) return std::nullopt;
  return inode_.at(it->second).permessi;
}

bool DiscoInMemoria::EsisteCartella(const std::filesystem::path& cartella) const {
  return cartelle_.count(Chiave(cartella)) != 0;
}

}  // namespace zittofono
