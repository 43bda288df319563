// DiscoInMemoria: the journal's file operations in memory, for tests.
//
// It keeps two views of the disk, as LevelDB's fault-injection test does:
// the live one that the calls see, and the durable one that a crash would
// leave. File data becomes durable at sincronizza; the creation or rename
// of a name becomes durable at sincronizzaCartella of its folder. A deletion
// counts as durable at once (the system may write it out any time), the
// worse case for a journal that must cover a mute. dopoCrash() builds a new
// disk holding only the durable view.
//
// Every call can be made to fail through `guasti`, is counted in
// `chiamate`, and is followed by `dopoOperazione` (when set), so a test can
// look at the disk at every instant of a write.
#ifndef ZITTOFONO_DISCO_IN_MEMORIA_H_
#define ZITTOFONO_DISCO_IN_MEMORIA_H_

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "disco_diari.h"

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

  Esito creaCartelle(const std::filesystem::path& cartella) override;
  std::optional<std::vector<std::string>> elenca(const std::filesystem::path& cartella) override;
  std::optional<std::string> leggi(const std::filesystem::path& file) override;
  Descrittore apriPerScrivere(const std::filesystem::path& file, unsigned permessi) override;
  std::int64_t scrivi(Descrittore fd, std::string_view dati) override;
  bool sincronizza(Descrittore fd) override;
  void chiudi(Descrittore fd) override;
  Esito rinomina(const std::filesystem::path& da, const std::filesystem::path& a) override;
  Esito rimuovi(const std::filesystem::path& file) override;
  bool sincronizzaCartella(const std::filesystem::path& cartella) override;

  // A new disk holding what a crash now would leave.
  std::unique_ptr<DiscoInMemoria> dopoCrash() const;

  // Test access to the live view.
  void metti(const std::filesystem::path& file, const std::string& dati);  // durable at once
  std::optional<std::string> contenuto(const std::filesystem::path& file) const;
  std::optional<unsigned> permessi(const std::filesystem::path& file) const;
  bool esisteCartella(const std::filesystem::path& cartella) const;

  Guasti guasti;
  std::map<std::string, int> chiamate;  // by operation name
  std::vector<std::string> ordine;      // operation names, in call order
  std::function<void()> dopoOperazione;

 private:
  struct Inode {
    std::string dati;
    std::string durevoli;  // data as of the last sincronizza
    unsigned permessi = 0;
  };
  static std::string chiave(const std::filesystem::path& p);
  Esito fatto(const char* operazione, Esito esito);

  std::set<std::string> cartelle_;           // durable at creation
  std::map<std::string, int> nomi_;          // live: path -> inode
  std::map<std::string, int> nomiDurevoli_;  // what a crash keeps
  std::map<int, Inode> inode_;
  std::map<Descrittore, int> aperti_;        // descriptor -> inode
  int prossimoInode_ = 1;
  Descrittore prossimoFd_ = 3;
};

}  // namespace zittofono

#endif  // ZITTOFONO_DISCO_IN_MEMORIA_H_
