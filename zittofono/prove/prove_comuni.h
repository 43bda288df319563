// Test helpers shared by the engine's tests: a Hal that records every call,
// a process probe that answers from a table, the self-test's fake devices
// (one definition for both), and a bench that wires a fake Mac, an
// in-memory disk and a hand-moved clock into one engine (BancoInMemoria; the
// self-test has its own bench, autotest_banco::Banco, on real folders).
#ifndef ZITTOFONO_PROVE_PROVE_COMUNI_H_
#define ZITTOFONO_PROVE_PROVE_COMUNI_H_

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "autotest/autotest_banco.h"
#include "comune/prove/cartella_temporanea.h"
#include "diario/diari.h"
#include "diario/orologio.h"
#include "hal/finto_hal.h"
#include "hal/hal.h"
#include "motore/muto.h"
#include "orologio_manuale.h"
#include "processi_finti.h"
#include "prove/disco_in_memoria.h"
#include "prove/muto_per_prove.h"

namespace zittofono::prove {

using comune::prove::CartellaTemporanea;

// The self-test's scenario devices.
using autotest_banco::AirPods;
using autotest_banco::IPhone;
using autotest_banco::kUidMicInterno;
using autotest_banco::macDiElvio;
using autotest_banco::MicInterno;
using autotest_banco::MicStereo;
using autotest_banco::MicUsb;
using autotest_banco::ZoomVirtuale;

// Passes every call to another Hal and keeps a log: "dispositivi",
// "imposta <uid> <0|1>", "leggi <uid>".
class HalRegistratore final : public Hal {
 public:
  explicit HalRegistratore(Hal& interno) : interno_(interno) {}

  std::vector<Dispositivo> dispositivi() override {
    registro.push_back("dispositivi");
    return interno_.dispositivi();
  }
  [[nodiscard]] bool imposta(const std::string& uid, const std::vector<std::uint32_t>& elementi,
                             bool muto) override {
    registro.push_back("imposta " + uid + (muto ? " 1" : " 0"));
    elementiImpostati[uid] = elementi;
    const bool esito = interno_.imposta(uid, elementi, muto);
    if (dopoImposta) dopoImposta();
    return esito;
  }
  [[nodiscard]] std::optional<bool> leggi(const std::string& uid,
                                          const std::vector<std::uint32_t>& elementi) override {
    registro.push_back("leggi " + uid);
    elementiLetti[uid] = elementi;
    return interno_.leggi(uid, elementi);
  }

  int Quante(const std::string& inizio) const {
    int n = 0;
    for (const std::string& r : registro) n += r.rfind(inizio, 0) == 0 ? 1 : 0;
    return n;
  }

  std::vector<std::string> registro;
  std::map<std::string, std::vector<std::uint32_t>> elementiImpostati;
  std::map<std::string, std::vector<std::uint32_t>> elementiLetti;
  std::function<void()> dopoImposta;

 private:
  Hal& interno_;
};

inline std::string LeggiFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream testo;
  testo << in.rdbuf();
  return testo.str();
}

inline void ScriviFile(const std::filesystem::path& file, const std::string& testo) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << testo;
}

inline const std::filesystem::path kCartella = "/diari";

// While `guaste`, every journal write on `disco` fails and changes nothing:
// a new file cannot be opened, an old one cannot be removed.
inline void GuastaScritture(DiscoInMemoria& disco, bool guaste) {
  disco.guasti.apri = guaste;
  disco.guasti.rimuovi = guaste;
}

// One engine on a fake Mac in memory, an in-memory disk, a process table and a
// hand-moved clock. The members are public so a test can reach every part.
struct BancoInMemoria {
  explicit BancoInMemoria(std::vector<FintoHal::D> lista, std::int32_t pid = 900001)
      : mac(std::move(lista)),
        hal(mac),
        diari(kCartella, pid, disco, processi, orologio, [this](const std::string& riga) {
          avvisi.push_back(riga);
        }),
        muto(hal, diari, orologio) {}

  FintoHal::D& DispositivoFinto(const std::string& uid) {
    for (FintoHal::D& d : mac.lista) {
      if (d.uid == uid) return d;
    }
    ADD_FAILURE() << "the bench has no device " << uid;
    static FintoHal::D nessuno;
    return nessuno;
  }
  bool MutoDavvero(const std::string& uid) { return mac.muto(uid).value_or(false); }
  // The journal files in the folder, sorted.
  std::vector<std::string> FileDiario() {
    std::vector<std::string> nomi;
    for (const std::string& n : disco.Elenca(kCartella).value_or(std::vector<std::string>{})) {
      if (n.rfind("diario-", 0) == 0) nomi.push_back(n);
    }
    std::sort(nomi.begin(), nomi.end());
    return nomi;
  }
  std::vector<std::string> UidNostri() const {
    std::vector<std::string> uid;
    for (const auto& [k, v] : muto.nostri()) uid.push_back(k);
    return uid;
  }

  piattaforma::OrologioManuale orologio{1.0};
  DiscoInMemoria disco;
  piattaforma::ProcessiFinti processi;
  FintoHal mac;
  HalRegistratore hal;
  std::vector<std::string> avvisi;
  Diari diari;
  Muto muto;
};

}  // namespace zittofono::prove

#endif  // ZITTOFONO_PROVE_PROVE_COMUNI_H_
