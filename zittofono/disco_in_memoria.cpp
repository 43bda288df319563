/*
 * Keeps the in-memory disk as names (nomi_, keyed by chiave) pointing to inode numbers, whose
 * Inode holds live data and the data as of the last sincronizza. nomiDurevoli_ snapshots a
 * folder's names at sincronizzaCartella, and dopoCrash rebuilds a disk from that snapshot plus
 * each inode's durable data. Operations that change or open files report through fatto, which
 * counts them, logs their order and runs the hook; elenca and leggi only count.
 */
#include "disco_in_memoria.h"

#include <cerrno>
#include <cstring>

namespace zittofono {
namespace {

// Builds a failed Esito carrying the errno value and its strerror text.
Esito errore(int e) { return {e, std::strerror(e)}; }

}  // namespace

// Normalises so that one folder or file has one key: "/a/./b/" becomes "/a/b/" under
// lexically_normal, then "/a/b" after the loop. A lone "/" is kept because the loop stops at size
// 1.
std::string DiscoInMemoria::chiave(const std::filesystem::path& p) {
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Runs after the operation's effect, so the hook sees the disk as changed; failed calls are
// counted and logged too.
Esito DiscoInMemoria::fatto(const char* operazione, Esito esito) {
  ++chiamate[operazione];
  ordine.push_back(operazione);
  if (dopoOperazione) dopoOperazione();
  return esito;
}

Esito DiscoInMemoria::creaCartelle(const std::filesystem::path& cartella) {
  if (guasti.creaCartelle) return fatto("creaCartelle", errore(EACCES));
  // Walks up from the deepest folder, so "/d/x" adds "/d/x" and then "/d", stopping before the
  // root. A component that is already a file name gives ENOTDIR.
  for (std::filesystem::path p = std::filesystem::path(chiave(cartella));
       !p.empty() && p != p.root_path(); p = p.parent_path()) {
    if (nomi_.count(chiave(p)) != 0) return fatto("creaCartelle", errore(ENOTDIR));
    cartelle_.insert(chiave(p));
  }
  return fatto("creaCartelle", {});
}

std::optional<std::vector<std::string>> DiscoInMemoria::elenca(
    const std::filesystem::path& cartella) {
  ++chiamate["elenca"];
  // Lists only direct children, by comparing each name's parent key, in the sorted order of nomi_.
  // An unknown folder gives no list.
  if (guasti.elenca || cartelle_.count(chiave(cartella)) == 0) return std::nullopt;
  std::vector<std::string> nomi;
  for (const auto& [percorso, inode] : nomi_) {
    const std::filesystem::path p(percorso);
    if (chiave(p.parent_path()) == chiave(cartella)) nomi.push_back(p.filename().string());
  }
  return nomi;
}

std::optional<std::string> DiscoInMemoria::leggi(const std::filesystem::path& file) {
  ++chiamate["leggi"];
  const auto it = nomi_.find(chiave(file));
  // Returns the live data, unsynced bytes included.
  if (guasti.leggi || it == nomi_.end()) return std::nullopt;
  return inode_.at(it->second).dati;
}

DiscoDiari::Descrittore DiscoInMemoria::apriPerScrivere(const std::filesystem::path& file,
                                                        unsigned permessi) {
  const std::string k = chiave(file);
  // The parent folder must have been created; otherwise the call fails with EACCES.
  if (guasti.apri || cartelle_.count(chiave(std::filesystem::path(k).parent_path())) == 0) {
    fatto("apri", errore(EACCES));
    return -1;
  }
  auto it = nomi_.find(k);
  int numero;
  // A new name gets a fresh inode carrying `permessi`. An existing name keeps its inode and its
  // permissions, and is only emptied. A new name becomes crash-durable only at
  // sincronizzaCartella.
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
  fatto("apri", {});
  return fd;
}

std::int64_t DiscoInMemoria::scrivi(Descrittore fd, std::string_view dati) {
  const auto it = aperti_.find(fd);
  if (it == aperti_.end()) {
    fatto("scrivi", errore(EBADF));
    return -1;
  }
  // With scritturaCorta, "abc" stores "ab" and returns 2, so the caller sees a short write.
  if (guasti.scritturaCorta && !dati.empty()) dati.remove_suffix(1);
  inode_.at(it->second).dati.append(dati);
  fatto("scrivi", {});
  return static_cast<std::int64_t>(dati.size());
}

bool DiscoInMemoria::sincronizza(Descrittore fd) {
  const auto it = aperti_.find(fd);
  if (guasti.sincronizza || it == aperti_.end()) {
    fatto("sincronizza", errore(EIO));
    return false;
  }
  Inode& inode = inode_.at(it->second);
  // The whole current content becomes what a crash keeps.
  inode.durevoli = inode.dati;
  fatto("sincronizza", {});
  return true;
}

void DiscoInMemoria::chiudi(Descrittore fd) {
  // Unknown descriptors are ignored, yet the call is still recorded.
  aperti_.erase(fd);
  fatto("chiudi", {});
}

Esito DiscoInMemoria::rinomina(const std::filesystem::path& da,
                               const std::filesystem::path& a) {
  // Moves the inode number to the new key, replacing any inode the target held. The durable view
  // keeps the old name until the folder is synced.
  const auto it = nomi_.find(chiave(da));
  if (guasti.rinomina) return fatto("rinomina", errore(EACCES));
  if (it == nomi_.end()) return fatto("rinomina", errore(ENOENT));
  const int numero = it->second;
  nomi_.erase(it);
  nomi_[chiave(a)] = numero;
  return fatto("rinomina", {});
}

Esito DiscoInMemoria::rimuovi(const std::filesystem::path& file) {
  if (guasti.rimuovi) return fatto("rimuovi", errore(EACCES));
  // Removes only the live name; dopoCrash drops any durable name that is no longer live.
  if (nomi_.erase(chiave(file)) == 0) return fatto("rimuovi", errore(ENOENT));
  return fatto("rimuovi", {});
}

bool DiscoInMemoria::sincronizzaCartella(const std::filesystem::path& cartella) {
  const std::string c = chiave(cartella);
  // Replaces this folder's durable entries with its live ones. For example, after a rename of "t"
  // to "d" followed by this call, a crash keeps "d" and not "t".
  if (guasti.sincronizzaCartella || cartelle_.count(c) == 0) {
    fatto("sincronizzaCartella", errore(EIO));
    return false;
  }
  // Names in this folder now last as they are.
  for (auto it = nomiDurevoli_.begin(); it != nomiDurevoli_.end();) {
    if (chiave(std::filesystem::path(it->first).parent_path()) == c) {
      it = nomiDurevoli_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [percorso, numero] : nomi_) {
    if (chiave(std::filesystem::path(percorso).parent_path()) == c) {
      nomiDurevoli_[percorso] = numero;
    }
  }
  fatto("sincronizzaCartella", {});
  return true;
}

// Copies every created folder. Each durable name that is still live keeps its inode with unsynced
// data discarded; a durable name renamed away and not yet folder-synced is lost. The new disk
// starts with no faults, counts, hook or open descriptors.
std::unique_ptr<DiscoInMemoria> DiscoInMemoria::dopoCrash() const {
  auto disco = std::make_unique<DiscoInMemoria>();
  disco->cartelle_ = cartelle_;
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

// Creates only the immediate parent folder and stores a new 0600 inode whose name and data are
// durable at once; it is not recorded through fatto.
void DiscoInMemoria::metti(const std::filesystem::path& file, const std::string& dati) {
  const std::string k = chiave(file);
  cartelle_.insert(chiave(std::filesystem::path(k).parent_path()));
  const int numero = prossimoInode_++;
  inode_[numero] = Inode{dati, dati, 0600};
  nomi_[k] = numero;
  nomiDurevoli_[k] = numero;
}

// Live data, read without counting the call.
std::optional<std::string> DiscoInMemoria::contenuto(const std::filesystem::path& file) const {
  const auto it = nomi_.find(chiave(file));
  if (it == nomi_.end()) return std::nullopt;
  return inode_.at(it->second).dati;
}

std::optional<unsigned> DiscoInMemoria::permessi(const std::filesystem::path& file) const {
  const auto it = nomi_.find(chiave(file));
  if (it == nomi_.end()) return std::nullopt;
  return inode_.at(it->second).permessi;
}

// Matches the exact folder key only.
bool DiscoInMemoria::esisteCartella(const std::filesystem::path& cartella) const {
  return cartelle_.count(chiave(cartella)) != 0;
}

}  // namespace zittofono
