// DiscoInMemoria: the journal's file operations in memory, for tests.
//
// It keeps two views of the disk, as LevelDB's fault-injection test does:
// the live one that the calls see, and the durable one that a crash would
// leave. File data becomes durable at Sincronizza; the creation or rename
// of a name becomes durable at SincronizzaCartella of its folder. A deletion
// counts as durable at once (the system may write it out any time), the
// worse case for a journal that must cover a mute. DopoCrash() builds a new
// disk holding only the durable view.
//
// Every call can be made to fail through `guasti`, is counted in
// `chiamate`, and is followed by `dopoOperazione` (when set), so a test can
// look at the disk at every instant of a write.
#ifndef ZITTOFONO_PROVE_DISCO_IN_MEMORIA_H_
#define ZITTOFONO_PROVE_DISCO_IN_MEMORIA_H_

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "diario/disco_diari.h"

namespace zittofono {

class DiscoInMemoria final : public DiscoDiari {
 public:
  struct Guasti {
    bool creaCartelle = false;
    bool elenca = false;
    bool leggi = false;
    bool apri = false;
    bool scritturaCorta = false;  // writes one byte less than asked
    bool sincronizza = false;
    bool rinomina = false;
    bool rimuovi = false;  // any deletion fails with EACCES
    bool sincronizzaCartella = false;
  };

  [[nodiscard]] Esito CreaCartelle(const std::filesystem::path& cartella) override;
  [[nodiscard]] std::optional<std::vector<std::string>> Elenca(const std::filesystem::path& cartella) override;
  [[nodiscard]] std::optional<std::string> Leggi(const std::filesystem::path& file) override;
  [[nodiscard]] Descrittore ApriPerScrivere(const std::filesystem::path& file, unsigned permessi) override;
  [[nodiscard]] std::int64_t Scrivi(Descrittore fd, std::string_view dati) override;
  [[nodiscard]] bool Sincronizza(Descrittore fd) override;
  void Chiudi(Descrittore fd) override;
  [[nodiscard]] Esito Rinomina(const std::filesystem::path& da, const std::filesystem::path& a) override;
  [[nodiscard]] Esito Rimuovi(const std::filesystem::path& file) override;
  [[nodiscard]] bool SincronizzaCartella(const std::filesystem::path& cartella) override;

  // A new disk holding what a crash now would leave.
  std::unique_ptr<DiscoInMemoria> DopoCrash() const;

  // Test access to the live view.
  void Metti(const std::filesystem::path& file, const std::string& dati);  // durable at once
  std::optional<std::string> Contenuto(const std::filesystem::path& file) const;
  std::optional<unsigned> Permessi(const std::filesystem::path& file) const;
  bool EsisteCartella(const std::filesystem::path& cartella) const;

  Guasti guasti;
  std::map<std::string, int> chiamate;  // by operation name
  std::vector<std::string> ordine;      // operation names, in call order
  std::function<void()> dopoOperazione;

 private:
  struct Inode {
    std::string dati;
    std::string durevoli;  // data as of the last Sincronizza
    unsigned permessi = 0;
  };
  static std::string Chiave(const std::filesystem::path& p);
  Esito Fatto(const char* operazione, Esito esito);

  std::set<std::string> cartelle_;           // durable at creation
  std::map<std::string, int> nomi_;          // live: path -> inode
  std::map<std::string, int> nomiDurevoli_;  // what a crash keeps
  std::map<int, Inode> inode_;
  std::map<Descrittore, int> aperti_;        // descriptor -> inode
  int prossimoInode_ = 1;
  Descrittore prossimoFd_ = 3;
};

}  // namespace zittofono

#endif  // ZITTOFONO_PROVE_DISCO_IN_MEMORIA_H_
