/*
 * Starts a thread under each of captorio's thread names and reads the name back from inside it.
 */
#include "base/sistema.h"

#include <pthread.h>

#include <string>

#include <gtest/gtest.h>

namespace captorio {
namespace {

TEST(SistemaReale, ThreadsCarryTheirNames) {
  for (const char* nome : {kFiloConsumatoreStream, kFiloConsumatoreWav}) {
    std::string letto;
    std::unique_ptr<Filo> filo = SistemaReale().AvviaFilo(nome, [&letto] {
      char buffer[64] = {};
      // Read inside the body, because AvviaFilo names the new thread before running corpo.
      if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) == 0) letto = buffer;
    });
    ASSERT_NE(filo, nullptr);
    filo->Join();
    EXPECT_EQ(letto, nome);
  }
}

}  // namespace
}  // namespace captorio
