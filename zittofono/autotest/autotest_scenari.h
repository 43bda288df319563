// The self-test's scenarios, in three groups run in this order; each group
// prints its checks through the bench.
#ifndef ZITTOFONO_AUTOTEST_AUTOTEST_SCENARI_H_
#define ZITTOFONO_AUTOTEST_AUTOTEST_SCENARI_H_

#include "autotest/autotest_banco.h"

namespace zittofono::autotest_scenari {

// Mute, refusals, outside mutes, disobedient and new devices (1 to 9).
void MuteEGuasti(autotest_banco::Banco& banco);
// Crashes, unplugged devices, journal failures and adoption (10 to 17).
void DiariEAdozione(autotest_banco::Banco& banco);
// Blocked unmutes, journal errors, the pure rules, listening, JSON (18 to 26).
void BlocchiERegole(autotest_banco::Banco& banco);

}  // namespace zittofono::autotest_scenari

#endif  // ZITTOFONO_AUTOTEST_AUTOTEST_SCENARI_H_
