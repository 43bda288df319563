// MutoPerProve: the one door through which tests reach what the engine keeps
// to itself: the procedures its operations share (salvaNostri, ribelle,
// istantanea, sistemaNostri), the round's baseline and the journal and
// unblock state, and the read-back budget. Wraps one engine, which must
// outlive it; only tests include this header.
#ifndef ZITTOFONO_PROVE_MUTO_PER_PROVE_H_
#define ZITTOFONO_PROVE_MUTO_PER_PROVE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hal/dispositivo.h"
#include "motore/muto.h"

namespace zittofono {

class MutoPerProve {
 public:
  explicit MutoPerProve(Muto& muto) : muto_(muto) {}

  [[nodiscard]] bool salvaNostri() { return muto_.salvaNostri(); }
  [[nodiscard]] std::optional<std::string> ribelle(const std::vector<DaRileggere>& voci,
                                                   bool voluto) {
    return muto_.ribelle(voci, voluto);
  }
  void istantanea() { muto_.istantanea(); }
  void sistemaNostri(int tentativi) { muto_.sistemaNostri(tentativi); }

  const std::set<std::string>& presentiPrima() const { return muto_.presentiPrima_; }
  const std::map<std::string, bool>& mutiPrima() const { return muto_.mutiPrima_; }
  const std::vector<Dispositivo>& ultimaLettura() const { return muto_.ultimaLettura_; }
  bool diarioDaRiscrivere() const { return muto_.diarioDaRiscrivere_; }
  std::optional<std::uint64_t> sbloccatoAlle() const { return muto_.sbloccatoAlle_; }
  Rilettura& rilettura() { return muto_.rilettura_; }

 private:
  Muto& muto_;
};

}  // namespace zittofono

#endif  // ZITTOFONO_PROVE_MUTO_PER_PROVE_H_
