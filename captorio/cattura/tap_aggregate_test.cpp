/*
 * Runs the tap and aggregate lifecycle against a simulated audio platform. Each test builds tap,
 * ring and aggregate in the commands' order and injects refusals through Fallisci. It then checks
 * the exit codes, the exact log lines, and that the simulation is left with no live objects or
 * only the tap. Cases that need their own platform create a MacDiProva inside the loop, so one
 * case's injected failures, formats and rates never reach the next. Device changes and rate
 * notifications are raised through the simulation, and the rebuild and rate checks are then called
 * directly, as the stream loop would.
 */
#include "cattura/tap_aggregate.h"

#include <cstdio>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cattura/primer.h"
#include "prove/test_mac.h"
#include "simmac/stato_audio.h"

namespace captorio {
namespace {

using prove::kFloat;
using prove::kFloatPlanare;
using piattaforma::FourCC;

// Gets ambiente, stato, mac and log from MacDiProva; tests that need several configurations in one
// body use local MacDiProva instances instead.
class TapAggregate : public ::testing::Test, public prove::MacDiProva {
 protected:
  // Tap, ring and aggregate, as every command builds them.
  void Costruisci() {
    // The ring comes after the tap, since ImpostaRing sizes it from the format
    // CreaTapELeggiFormato read. It comes before the aggregate, whose callback writes into it.
    ASSERT_EQ(CreaTapELeggiFormato(ambiente), 0);
    ASSERT_TRUE(ImpostaRing(ambiente, 4.0));
    ASSERT_EQ(CostruisciAggregateEAvvia(ambiente), 0);
  }
  // Reverse order: the aggregate, and with it the callback, goes before the tap it carries.
  void Smonta() {
    SmontaAggregate(ambiente);
    DistruggiTap(ambiente);
  }
};

TEST_F(TapAggregate, CreatesAPrivateUnmutedGlobalStereoTap) {
  ASSERT_EQ(CreaTapELeggiFormato(ambiente), 0);
  // The simulation records each tap description it receives; exactly one means no second tap was
  // created.
  const auto descrizioni = mac.DescrizioniTap();
  ASSERT_EQ(descrizioni.size(), 1u);
  const piattaforma::TapDescription& d = descrizioni[0];
  EXPECT_EQ(d.name, "ZimbranoCATap");
  EXPECT_EQ(d.uuid, stato.gTapUUID);
  EXPECT_FALSE(d.uuid.empty());
  EXPECT_EQ(d.muteBehavior, 0);
  EXPECT_TRUE(d.isPrivate);
  EXPECT_TRUE(d.stereoGlobal);
  EXPECT_TRUE(d.excludedProcesses.empty());
  EXPECT_NE(stato.gTapID, 0u);
  EXPECT_EQ(stato.gFormato.mSampleRate, 48000);
  // Only the two info lines appear: an accepted format logs no error.
  EXPECT_EQ(log.Righe(), (std::vector<std::string>{
                             "[captorio] tap creato, AudioObjectID=" +
                                 std::to_string(stato.gTapID) + "\n",
                             "[captorio] formato tap: sampleRate=48000 channels=2 "
                             "bitsPerChannel=32 flags=0x9\n"}));
  DistruggiTap(ambiente);
  DistruggiTap(ambiente);  // the second is a no-op
  // One DestroyProcessTap for two calls, because DistruggiTap zeroes gTapID after the first and
  // the second returns at its guard.
  EXPECT_EQ(mac.Chiamate("DestroyProcessTap"), 1);
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

TEST_F(TapAggregate, TapFormats) {
  struct Caso {
    const char* nome;
    double rate;
    std::uint32_t channels, flags, bits;
    int codice;
  } casi[] = {
      {"float interleaved", 48000, 2, kFloat, 32, 0},
      {"float non-interleaved", 44100, 2, kFloatPlanare, 32, 0},
      {"float mono", 16000, 1, kFloat, 32, 0},
      {"16-bit integers", 48000, 2, piattaforma::kFormatFlagIsSignedInteger, 16, 12},
      {"32-bit integers", 48000, 2, piattaforma::kFormatFlagIsSignedInteger, 32, 12},
      {"64-bit floats", 48000, 2, kFloat, 64, 12},
      {"no channel", 48000, 0, kFloat, 32, 12},
      {"no rate", 0, 2, kFloat, 32, 12},
      {"infinite rate", std::numeric_limits<double>::infinity(), 2, kFloat, 32, 12},
      {"rate beyond 32 bits", 5e9, 2, kFloat, 32, 12},
  };
  // Each case gets a fresh simulated Mac whose tap reports the given format. The format line is
  // logged before the check, so it appears in every case, and the exit-12 line appears only for
  // rejected ones. Among the rates, 0 fails the positive test, infinity fails the finiteness test,
  // and 5e9 exceeds the int32 maximum of 2147483647.
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    m.ImpostaFormato(c.rate, c.channels, c.flags, c.bits);
    EXPECT_EQ(CreaTapELeggiFormato(m.ambiente), c.codice) << c.nome;
    EXPECT_TRUE(m.log.Contiene("[captorio] formato tap: sampleRate=")) << c.nome;
    EXPECT_EQ(m.log.Contiene("[captorio][ERRORE] formato tap non Float32 PCM: nessuna conversione "
                             "implementata, esco (exit 12) — il chiamante degrada a TIER 2/3\n"),
              c.codice == 12)
        << c.nome;
    // Even a rejected format leaves gTapID set: the tap was stored before the check, and
    // destroying it is the caller's job, as the live-object check that follows confirms.
    EXPECT_NE(m.stato.gTapID, 0u) << "the caller destroys the tap: " << c.nome;
    DistruggiTap(m.ambiente);
    EXPECT_EQ(m.mac.OggettiVivi(), 0) << c.nome;
  }
}

TEST_F(TapAggregate, TapFailures) {
  {
    prove::MacDiProva m;
    // Creation refused: gTapID is stored only after success, so it stays 0, and the single log
    // line carries the status both as a number and as its four characters.
    m.mac.Fallisci("CreateProcessTap", piattaforma::kErrIllegalOperation);
    EXPECT_EQ(CreaTapELeggiFormato(m.ambiente), 11);
    EXPECT_EQ(m.stato.gTapID, 0u);
    EXPECT_EQ(m.log.Righe(), std::vector<std::string>{
                                 "[captorio][ERRORE] AudioHardwareCreateProcessTap fallita: "
                                 "OSStatus=1852797029 ('nope')\n"});
  }
  {
    prove::MacDiProva m;
    // Only the read with the tap-format selector fails. The tap already exists, so the code is
    // still 11, but gTapID is set and must be destroyed.
    m.mac.Fallisci("GetPropertyData", -50, -1, std::nullopt, piattaforma::sel::kTapFormat);
    EXPECT_EQ(CreaTapELeggiFormato(m.ambiente), 11);
    EXPECT_NE(m.stato.gTapID, 0u);
    EXPECT_TRUE(m.log.Contiene("[captorio][ERRORE] AudioObjectGetPropertyData("
                               "kAudioTapPropertyFormat) fallita: OSStatus=-50\n"));
    DistruggiTap(m.ambiente);
    EXPECT_EQ(m.mac.OggettiVivi(), 0);
  }
}

TEST_F(TapAggregate, AggregateDescriptionAnchorsOnTheDefaultOutput) {
  Costruisci();
  const nlohmann::json d = mac.DescrizioneUltimoAggregato();
  // Exactly eight keys, so any key added to or dropped from the description built in CreaAggregate
  // fails here.
  EXPECT_EQ(d.size(), 8u);
  EXPECT_EQ(d["name"], "ZimbranoCATap-Aggregate");
  EXPECT_EQ(d["master"], "BuiltInSpeakerDevice");
  EXPECT_EQ(d["private"], true);
  EXPECT_EQ(d["stacked"], false);
  EXPECT_EQ(d["tapautostart"], true);
  // The default output is both the clock (master) and the only sub-device, and the tap entry asks
  // for drift compensation.
  EXPECT_EQ(d["subdevices"], nlohmann::json::parse(R"([{"uid":"BuiltInSpeakerDevice"}])"));
  EXPECT_EQ(d["taps"], (nlohmann::json::array({{{"uid", stato.gTapUUID}, {"drift", true}}})));
  EXPECT_TRUE(d["uid"].is_string());
  // The aggregate gets its own fresh UUID, never the tap's.
  EXPECT_NE(d["uid"], stato.gTapUUID);
  EXPECT_TRUE(stato.gAvviato);
  EXPECT_TRUE(mac.InEsecuzione(stato.gAggregateID));
  EXPECT_TRUE(log.Contiene("[captorio] device di output di default (anchor aggregate): "
                           "BuiltInSpeakerDevice\n"));
  EXPECT_TRUE(log.Contiene("[captorio] aggregate device creato, AudioObjectID=" +
                           std::to_string(stato.gAggregateID) + "\n"));
  // The callback is wired to the ring: one IO cycle lands in it.
  mac.EseguiCicloIO(512);
  // One simulated cycle of 512 frames through CaptorioIOProc advances the ring's write position by
  // exactly 512 and counts one callback.
  EXPECT_EQ(stato.gRing.writePos.load(), 512u);
  EXPECT_EQ(stato.gCtx.callbackCount.load(), 1u);
  Smonta();
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

TEST_F(TapAggregate, EveryBuildFailureLeavesNothingBehind) {
  struct Caso {
    const char* nome;
    const char* operazione;
    std::optional<std::uint32_t> selettore;
    const char* riga;
  } casi[] = {
      {"default output unreadable", "GetPropertyData", piattaforma::sel::kDefaultOutputDevice,
       "AudioObjectGetPropertyData(kAudioHardwarePropertyDefaultOutputDevice) fallita"},
      {"UID unreadable", "GetPropertyData", piattaforma::sel::kDeviceUID,
       "AudioObjectGetPropertyData(kAudioDevicePropertyDeviceUID) fallita"},
      {"aggregate refused", "CreateAggregateDevice", std::nullopt,
       "AudioHardwareCreateAggregateDevice fallita"},
      {"IO proc refused", "CreateIOProcID", std::nullopt, "AudioDeviceCreateIOProcID fallita"},
      {"start refused", "DeviceStart", std::nullopt, "AudioDeviceStart fallita"},
  };
  // Each case injects one refusal at a different stage of CostruisciAggregateEAvvia. Every case
  // must end with 13, the refusal logged once, the ids and gAvviato reset, each created aggregate
  // and IO proc destroyed, and only the tap alive. The first three fail inside CreaAggregate; the
  // last two fail inside AvviaIOAggregate, where Smonta with kIgnorati walks back.
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    ASSERT_EQ(CreaTapELeggiFormato(m.ambiente), 0);
    ASSERT_TRUE(ImpostaRing(m.ambiente, 4.0));
    m.mac.Fallisci(c.operazione, static_cast<piattaforma::OSStatus>(FourCC("nope")), -1, std::nullopt,
               c.selettore);
    EXPECT_EQ(CostruisciAggregateEAvvia(m.ambiente), 13) << c.nome;
    EXPECT_EQ(m.log.Conta(c.riga), 1) << c.nome;
    EXPECT_EQ(m.stato.gAggregateID, 0u) << c.nome;
    EXPECT_EQ(m.stato.gIOProcID, 0u) << c.nome;
    EXPECT_FALSE(m.stato.gAvviato) << c.nome;
    EXPECT_EQ(m.mac.AggregatiCreati(), m.mac.AggregatiDistrutti()) << c.nome;
    EXPECT_EQ(m.mac.IOProcCreati(), m.mac.IOProcDistrutti()) << c.nome;
    EXPECT_EQ(m.mac.OggettiVivi(), 1) << "only the tap: " << c.nome;
    DistruggiTap(m.ambiente);
  }
}

// Undoing a build that failed reports only the failure itself, also when
// the platform refuses the undoing; a later dismantling reports its own.
TEST_F(TapAggregate, UndoingAFailedBuildIgnoresWhatThePlatformRefuses) {
  ASSERT_EQ(CreaTapELeggiFormato(ambiente), 0);
  ASSERT_TRUE(ImpostaRing(ambiente, 4.0));
  mac.Fallisci("DeviceStart", -50, 1);
  mac.Fallisci("DestroyIOProcID", -50, 1);
  mac.Fallisci("DestroyAggregateDevice", -50, 1);
  // DeviceStart fails, and so do the teardown's DestroyIOProcID and DestroyAggregateDevice. Under
  // Guasti::kIgnorati only the start's failure is logged, so "fallita" appears once, yet both
  // destroy calls are still made and both ids zeroed.
  EXPECT_EQ(CostruisciAggregateEAvvia(ambiente), 13);
  EXPECT_EQ(log.Conta("fallita"), 1);
  EXPECT_EQ(log.Conta("AudioDeviceStart fallita"), 1);
  EXPECT_EQ(mac.Chiamate("DestroyIOProcID"), 1);
  EXPECT_EQ(mac.Chiamate("DestroyAggregateDevice"), 1);
  EXPECT_EQ(stato.gAggregateID, 0u);
  EXPECT_EQ(stato.gIOProcID, 0u);
  // The next build must succeed. Its SmontaAggregate runs with kRiportati, so the same
  // DestroyAggregateDevice refusal is now logged.
  ASSERT_EQ(CostruisciAggregateEAvvia(ambiente), 0);
  mac.Fallisci("DestroyAggregateDevice", -50, 1);
  SmontaAggregate(ambiente);
  EXPECT_EQ(log.Conta("AudioHardwareDestroyAggregateDevice fallita"), 1);
  DistruggiTap(ambiente);
}

TEST_F(TapAggregate, DefaultOutputWithoutUidGivesNoAggregate) {
  mac.Stato().TrovaDispositivo(prove::kAltoparlanti)->uid.clear();
  ASSERT_EQ(CreaTapELeggiFormato(ambiente), 0);
  ASSERT_TRUE(ImpostaRing(ambiente, 4.0));
  // With the speakers' UID cleared, the build returns 13 before CreateAggregateDevice is ever
  // called.
  EXPECT_EQ(CostruisciAggregateEAvvia(ambiente), 13);
  EXPECT_EQ(mac.AggregatiCreati(), 0);
  DistruggiTap(ambiente);
}

TEST_F(TapAggregate, DismantlingIsIdempotentAndGoesOnPastFailures) {
  SmontaAggregate(ambiente);  // nothing built: no call
  EXPECT_EQ(mac.Chiamate("DeviceStop") + mac.Chiamate("DestroyIOProcID") +
                mac.Chiamate("DestroyAggregateDevice"),
            0);
  Costruisci();
  // A refused DeviceStop is logged, but Smonta goes on to destroy the IO proc and the aggregate,
  // one call each.
  mac.Fallisci("DeviceStop", -50);
  SmontaAggregate(ambiente);
  EXPECT_TRUE(log.Contiene("[captorio][ERRORE] AudioDeviceStop fallita: OSStatus=-50\n"));
  EXPECT_EQ(mac.Chiamate("DestroyIOProcID"), 1);
  EXPECT_EQ(mac.Chiamate("DestroyAggregateDevice"), 1);
  // Smonta zeroed every id, so repeating it makes no further platform call.
  const int chiamate = mac.ChiamateTotali();
  SmontaAggregate(ambiente);
  EXPECT_EQ(mac.ChiamateTotali(), chiamate);
  EXPECT_FALSE(stato.gAvviato);
  DistruggiTap(ambiente);
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

TEST_F(TapAggregate, FormatRecheckAfterADeviceChange) {
  struct Caso {
    const char* nome;
    double rate;
    std::uint32_t channels, flags, bits;
    bool ancoraQuello;
    const char* riga;
  } casi[] = {
      {"unchanged", 48000, 2, kFloat, 32, true, nullptr},
      {"other rate", 44100, 2, kFloat, 32, false,
       "[captorio][ERRORE] formato del tap CAMBIATO col device nuovo (48000Hz/2ch -> 44100Hz/2ch): "
       "l'header non può raccontarlo, esco (exit 14)\n"},
      {"other channel count", 48000, 6, kFloat, 32, false,
       "[captorio][ERRORE] formato del tap CAMBIATO col device nuovo (48000Hz/2ch -> 48000Hz/6ch): "
       "l'header non può raccontarlo, esco (exit 14)\n"},
      {"integers now", 48000, 2, piattaforma::kFormatFlagIsSignedInteger, 16, false,
       "[captorio][ERRORE] il tap NON è più Float32 PCM col device nuovo (formatID=0x6c70636d "
       "flags=0x4 bit=16): l'header non può raccontarlo, esco (exit 14)\n"},
      {"only the interleaving", 48000, 2, kFloatPlanare, 32, true,
       "[captorio] layout buffer del tap cambiato col device nuovo (interleaved -> planare): "
       "aggiorno il producer, l'header resta valido\n"},
  };
  // Each case builds with the default 48 kHz stereo float format, then changes what the tap
  // reports. A change of rate or channel count, or a non-float format, returns false and keeps
  // gFormato. A change of interleaving alone returns true, flips gCtx.planar and adopts the new
  // flags.
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    ASSERT_EQ(CreaTapELeggiFormato(m.ambiente), 0);
    ASSERT_TRUE(ImpostaRing(m.ambiente, 4.0));
    m.ImpostaFormato(c.rate, c.channels, c.flags, c.bits);
    EXPECT_EQ(FormatoTapAncoraQuello(m.ambiente), c.ancoraQuello) << c.nome;
    if (c.riga != nullptr) {
      // back() is the last line, so the expected message must be the last thing
      // FormatoTapAncoraQuello logged.
      EXPECT_EQ(m.log.Righe().back(), c.riga) << c.nome;
    }
    if (c.ancoraQuello) {
      EXPECT_EQ(m.stato.gCtx.planar, (c.flags & piattaforma::kFormatFlagIsNonInterleaved) != 0);
      EXPECT_EQ(m.stato.gFormato.mFormatFlags, c.flags) << c.nome;
    } else {
      EXPECT_EQ(m.stato.gFormato.mChannelsPerFrame, 2u) << "kept the announced format";
    }
    DistruggiTap(m.ambiente);
  }
  // The re-read itself fails.
  ASSERT_EQ(CreaTapELeggiFormato(ambiente), 0);
  // With GetPropertyData refused, the re-read itself fails, and FormatoTapAncoraQuello returns
  // false under its own operation label.
  mac.Fallisci("GetPropertyData", static_cast<piattaforma::OSStatus>(FourCC("!obj")));
  EXPECT_FALSE(FormatoTapAncoraQuello(ambiente));
  EXPECT_EQ(log.Righe().back(),
            "[captorio][ERRORE] rilettura kAudioTapPropertyFormat dopo cambio device fallita: "
            "OSStatus=560947818 ('!obj')\n");
  DistruggiTap(ambiente);
}

TEST_F(TapAggregate, ListenerOnlyRaisesTheFlag) {
  RegistraListenerDefaultOutput(ambiente);
  EXPECT_EQ(stato.gDeviceCambiato->load(), 0);
  // Changing the default output fires the listener, which only exchanges 1 into the shared flag
  // and writes no log line.
  EXPECT_EQ(CambiaDefaultOutput(prove::kCuffie), piattaforma::kNoError);
  EXPECT_EQ(stato.gDeviceCambiato->load(), 1);
  EXPECT_TRUE(log.Righe().empty());

  prove::MacDiProva m;
  // A refused registration is tolerated: it gives two error lines (the status, then the warning
  // that device changes go unseen) and no exit code.
  m.mac.Fallisci("AddPropertyListener", -50);
  RegistraListenerDefaultOutput(m.ambiente);
  EXPECT_EQ(m.log.Righe(),
            (std::vector<std::string>{
                "[captorio][ERRORE] AudioObjectAddPropertyListenerBlock(defaultOutput) fallita: "
                "OSStatus=-50\n",
                "[captorio][ERRORE] cambio device NON rilevabile in questa sessione: se stacchi "
                "le cuffie l'audio di sistema può fermarsi senza ricostruzione\n"}));
}

TEST_F(TapAggregate, RebuildMovesTheAggregateAndKeepsTheTap) {
  Costruisci();
  const auto tap = stato.gTapID;
  const auto primo = stato.gAggregateID;
  mac.EseguiCicloIO(100);
  EXPECT_EQ(CambiaDefaultOutput(prove::kCuffie), piattaforma::kNoError);
  // The rebuild dismantles the first aggregate and builds a second whose master is the headphones'
  // UID, while the tap id stays the same.
  EXPECT_EQ(RicostruisciAggregate(ambiente), 0);
  EXPECT_EQ(stato.gTapID, tap);
  EXPECT_NE(stato.gAggregateID, primo);
  EXPECT_EQ(mac.DescrizioneUltimoAggregato()["master"], "ExternalHeadphonesDevice");
  // Two created and one destroyed: the old aggregate is gone and the new one stays live until
  // Smonta.
  EXPECT_EQ(mac.AggregatiCreati(), 2);
  EXPECT_EQ(mac.AggregatiDistrutti(), 1);
  EXPECT_EQ(mac.CodeCreate(), 1);  // the primer
  mac.EseguiCicloIO(100);
  EXPECT_EQ(stato.gRing.writePos.load(), 200u);  // same ring, same positions
  EXPECT_TRUE(log.Contiene("[captorio] default output CAMBIATO: ricostruisco l'aggregate sul "
                           "device nuovo (il tap sopravvive, è pre-routing)\n"));
  Smonta();
  EXPECT_EQ(mac.OggettiVivi(), 0);
}

TEST_F(TapAggregate, RebuildFailures) {
  {
    prove::MacDiProva m;
    ASSERT_EQ(CreaTapELeggiFormato(m.ambiente), 0);
    ASSERT_TRUE(ImpostaRing(m.ambiente, 4.0));
    ASSERT_EQ(CostruisciAggregateEAvvia(m.ambiente), 0);
    m.mac.Fallisci("CreateAggregateDevice", -50);
    // The rebuild's CreateAggregateDevice is refused. SmontaAggregate had already removed the
    // first aggregate at the start of the rebuild, so only the tap remains.
    EXPECT_EQ(RicostruisciAggregate(m.ambiente), 14);
    EXPECT_EQ(m.log.Righe().back(),
              "[captorio][ERRORE] ricostruzione dell'aggregate sul device nuovo FALLITA (exit "
              "14): ci pensa il retry del main\n");
    EXPECT_EQ(m.mac.OggettiVivi(), 1);  // the tap, which the caller destroys
    DistruggiTap(m.ambiente);
  }
  {
    prove::MacDiProva m;
    ASSERT_EQ(CreaTapELeggiFormato(m.ambiente), 0);
    ASSERT_TRUE(ImpostaRing(m.ambiente, 4.0));
    ASSERT_EQ(CostruisciAggregateEAvvia(m.ambiente), 0);
    m.ImpostaFormato(96000, 2, kFloat);
    // A 96 kHz tap fails FormatoTapAncoraQuello, which runs after dismantling but before
    // CreaAggregate. So no second aggregate and no primer are made, and once the tap is destroyed
    // nothing is alive.
    EXPECT_EQ(RicostruisciAggregate(m.ambiente), 14);
    EXPECT_EQ(m.mac.AggregatiCreati(), 1);  // no rebuild on a changed format
    EXPECT_EQ(m.mac.CodeCreate(), 0);
    DistruggiTap(m.ambiente);
    EXPECT_EQ(m.mac.OggettiVivi(), 0);
  }
}

TEST_F(TapAggregate, FramesComeAtTheAggregatesRateNotTheTaps) {
  struct Caso {
    const char* nome;
    double tap, uscita;
    bool avviso;
  } casi[] = {
      {"a stereo global tap states 48 kHz on a 44.1 kHz output", 48000, 44100, true},
      {"on a 96 kHz output", 48000, 96000, true},
      {"a headset in its call profile", 48000, 24000, true},
      {"both agree: nothing to say", 48000, 48000, false},
  };
  // In each case the tap states one rate and the speakers run at another. gFrequenzaConsegna must
  // take the output's rate, read from the aggregate, while gFormato keeps the tap's. At 48000
  // against 44100, 44100 is announced and the notice logged once; at 48000 against 48000 there is
  // no notice.
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    m.ImpostaFormato(c.tap, 2, kFloat);
    m.ImpostaFrequenza(prove::kAltoparlanti, c.uscita);
    ASSERT_EQ(CreaTapELeggiFormato(m.ambiente), 0);
    ASSERT_TRUE(ImpostaRing(m.ambiente, 4.0));
    ASSERT_EQ(CostruisciAggregateEAvvia(m.ambiente), 0);
    EXPECT_EQ(m.stato.gFrequenzaConsegna, c.uscita) << c.nome;
    EXPECT_EQ(m.stato.gFormato.mSampleRate, c.tap) << c.nome << ": the tap's own stays known";
    // snprintf rebuilds the exact notice line, so the count checks both its wording and its three
    // rates.
    char avviso[200];
    std::snprintf(avviso, sizeof avviso,
                  "[captorio] il tap dichiara %.0f Hz ma l'aggregate consegna i frame a %.0f Hz "
                  "(la frequenza del device di output): annuncio %.0f Hz\n",
                  c.tap, c.uscita, c.uscita);
    EXPECT_EQ(m.log.Conta(avviso), c.avviso ? 1 : 0) << c.nome;
    EXPECT_EQ(m.log.Conta("il tap dichiara"), c.avviso ? 1 : 0) << c.nome;
    SmontaAggregate(m.ambiente);
    DistruggiTap(m.ambiente);
  }
}

TEST_F(TapAggregate, AnUnreadableAggregateRateFallsBackToTheTapsAndSaysSo) {
  ImpostaFrequenza(prove::kAltoparlanti, 44100);
  // The speakers run at 44100, but every nominal-rate read fails, for the clock as well as for the
  // aggregate.
  mac.Fallisci("GetPropertyData", -50, -1, std::nullopt, piattaforma::sel::kNominalSampleRate);
  Costruisci();
  // 44100 is never seen: with the aggregate's rate unreadable, value_or(tap) gives the tap's
  // 48000.
  EXPECT_EQ(stato.gFrequenzaConsegna, 48000);
  // The clock device's rate fails to read too (its line comes first).
  EXPECT_EQ(log.Conta("[captorio][ERRORE] AudioObjectGetPropertyData("
                      "kAudioDevicePropertyNominalSampleRate) fallita: OSStatus=-50\n"),
            2);
  EXPECT_EQ(log.Conta("[captorio][ERRORE] non so a che frequenza l'aggregate consegna i frame: "
                      "annuncio quella del tap (48000 Hz)\n"),
            1);
  Smonta();
}

TEST_F(TapAggregate, RebuildOnAnOutputAtAnotherRateEndsBeforeItsCallbackRuns) {
  // Only the headphones run at 44100, so the first build on the speakers announces 48000.
  ImpostaFrequenza(prove::kCuffie, 44100);
  Costruisci();
  EXPECT_EQ(CambiaDefaultOutput(prove::kCuffie), piattaforma::kNoError);
  // The rebuild reads 44100 from the new aggregate, compares it with gFrequenzaConsegna of 48000,
  // and dismantles it before AvviaIOAggregate. Hence one DeviceStart (the first build's), no
  // primer queue, and only the tap left.
  EXPECT_EQ(RicostruisciAggregate(ambiente), 14);
  EXPECT_EQ(log.Righe().back(),
            "[captorio][ERRORE] formato del tap CAMBIATO col device nuovo (48000Hz/2ch -> "
            "44100Hz/2ch): l'header non può raccontarlo, esco (exit 14)\n");
  EXPECT_EQ(mac.AggregatiCreati(), 2);
  EXPECT_EQ(mac.Chiamate("DeviceStart"), 1) << "the new aggregate never ran";
  EXPECT_EQ(mac.CodeCreate(), 0);
  EXPECT_EQ(mac.OggettiVivi(), 1);  // the tap, which the caller destroys
  DistruggiTap(ambiente);
}

TEST_F(TapAggregate, RateChangedInPlaceIsHeardAndChecked) {
  mac.OrologioAggregato(true);  // the aggregate follows its clock device
  Costruisci();
  RegistraListenerFrequenza(ambiente);
  EXPECT_EQ(stato.gFrequenzaCambiata->load(), 0);
  // Notified, and still the announced rate (a change and back, heard late):
  // carry on.
  mac.ChiamaAscoltatori(prove::kAltoparlanti, {piattaforma::sel::kNominalSampleRate});
  // exchange(0) both checks and clears the flag, as the stream loop does.
  EXPECT_EQ(stato.gFrequenzaCambiata->exchange(0), 1);
  // The notification alone does not end the stream: VerificaFrequenza reads 48000 from both the
  // aggregate and its clock, as announced, and returns 0.
  EXPECT_EQ(VerificaFrequenza(ambiente), 0);
  EXPECT_EQ(log.Righe().back(),
            "[captorio] frequenza del device notificata: 48000 Hz come annunciato, proseguo\n");
  // Another rate: the header no longer holds.
  mac.CambiaFrequenza(prove::kAltoparlanti, 96000);
  EXPECT_EQ(stato.gFrequenzaCambiata->exchange(0), 1);
  // The aggregate follows its clock to 96000, which differs from gFrequenzaConsegna of 48000, so
  // the first comparison returns 14. The line reuses the tap-format wording with the new rate.
  EXPECT_EQ(VerificaFrequenza(ambiente), 14);
  EXPECT_EQ(log.Righe().back(),
            "[captorio][ERRORE] formato del tap CAMBIATO col device nuovo (48000Hz/2ch -> "
            "96000Hz/2ch): l'header non può raccontarlo, esco (exit 14)\n");
  // The aggregate alone may tell of it too.
  stato.gFrequenzaCambiata->store(0);
  // Only the aggregate is notified here; RegistraListenerFrequenza gave the same flag to both
  // objects.
  mac.ChiamaAscoltatori(stato.gAggregateID, {piattaforma::sel::kNominalSampleRate});
  EXPECT_EQ(stato.gFrequenzaCambiata->load(), 1);
  // A rate that cannot be read is no longer known to be the announced one.
  mac.Fallisci("GetPropertyData", -50, -1, stato.gAggregateID, piattaforma::sel::kNominalSampleRate);
  // The failure is tied to the aggregate's id and the rate selector, so LeggiFrequenzaAggregate
  // gives nullopt and VerificaFrequenza returns 14 before comparing anything.
  EXPECT_EQ(VerificaFrequenza(ambiente), 14);
  Smonta();
}

TEST_F(TapAggregate, AClockThatMovedUnderAnAggregateStatingItsOldRateEndsTheStream) {
  // The aggregate keeps the rate it was built with; its clock does not.
  Costruisci();
  RegistraListenerFrequenza(ambiente);
  // The aggregate still states 48000, so the first check passes. The clock now reads 44100 against
  // gFrequenzaOrologio of 48000, both nonzero, so the second check returns 14.
  mac.CambiaFrequenza(prove::kAltoparlanti, 44100);
  EXPECT_EQ(stato.gFrequenzaCambiata->exchange(0), 1);
  EXPECT_EQ(VerificaFrequenza(ambiente), 14);
  EXPECT_EQ(log.Righe().back(),
            "[captorio][ERRORE] formato del tap CAMBIATO col device nuovo (48000Hz/2ch -> "
            "44100Hz/2ch): l'header non può raccontarlo, esco (exit 14)\n");
  Smonta();
}

TEST_F(TapAggregate, RateListenerFailureIsTolerated) {
  Costruisci();
  mac.Fallisci("AddPropertyListener", -50);
  // AddPropertyListener is refused, so the loop returns at the first object, and each of the two
  // lines appears once although two registrations were due.
  RegistraListenerFrequenza(ambiente);
  EXPECT_EQ(log.Conta("[captorio][ERRORE] AudioObjectAddPropertyListenerBlock(nominalSampleRate) "
                      "fallita: OSStatus=-50\n"),
            1);
  EXPECT_EQ(log.Conta("[captorio][ERRORE] cambio di frequenza del device NON rilevabile in "
                      "questa sessione: se cambia, l'header non dirà più il vero\n"),
            1);
  Smonta();
}

// A headset as the default output: the aggregate lists its microphone's
// stream first.
constexpr piattaforma::AudioObjectID kAuricolari = 45;

TEST_F(TapAggregate, AHeadsetAsOutputIsCapturedFromTheTapWithItsMicrophoneOff) {
  struct Caso {
    const char* nome;
    bool flussiReali;         // the aggregate lists the headset's input stream
    bool usoRifiutato;        // the stream usage cannot be set
    std::uint32_t primo;      // where the callback takes the tap's buffers from
    bool microfonoAperto;
  } casi[] = {
      {"streams listed as a real Mac lists them", true, false, 1, false},
      // The callback still reads the tap, but nothing keeps the microphone
      // shut: said on standard error.
      {"stream usage refused", true, true, 1, true},
      {"an aggregate that lists only its tap", false, false, 0, false},
  };
  for (const Caso& c : casi) {
    prove::MacDiProva m;
    // The headset is the default output and the simulated playback is a counting signal. Reading
    // that signal back proves the callback took the tap's buffer and not the microphone's.
    m.mac.FlussiAggregatoReali(c.flussiReali);
    m.mac.Stato().defaultOutput = kAuricolari;
    m.mac.Stato().riproduzione.tipo = simmac::SimRiproduzione::Tipo::kConteggio;
    if (c.usoRifiutato) {
      m.mac.Fallisci("SetPropertyData", -50, -1, std::nullopt, piattaforma::sel::kIOProcStreamUsage);
    }
    ASSERT_EQ(CreaTapELeggiFormato(m.ambiente), 0);
    ASSERT_TRUE(ImpostaRing(m.ambiente, 4.0));
    ASSERT_EQ(CostruisciAggregateEAvvia(m.ambiente), 0) << c.nome;
    // With real stream lists the aggregate puts the headset's one input stream, one buffer, first,
    // so PuntaAiFlussiDelTap sets primoBufferTap to 1 and logs the skip. When the aggregate lists
    // no more streams than the headset, nothing is skipped and it stays 0.
    EXPECT_EQ(m.stato.gCtx.primoBufferTap, c.primo) << c.nome;
    m.mac.EseguiCicloIO(256);
    std::vector<float> letti(256 * 2);
    // 256 frames of 2 channels; frame f's samples sit at f*2 and f*2+1.
    ASSERT_EQ(LeggiDalRing(m.stato.gRing, letti.data(), 256), 256u) << c.nome;
    bool conteggio = true;
    for (std::uint64_t f = 0; f < 256; ++f) {
      conteggio = conteggio && letti[f * 2] == simmac::CampioneConteggio(f, 0) &&
                  letti[f * 2 + 1] == simmac::CampioneConteggio(f, 1);
    }
    EXPECT_TRUE(conteggio) << c.nome << ": the played signal, not the microphone";
    // A non-empty utentiIngresso means the headset's input is in use, which happens only when the
    // stream usage was refused.
    EXPECT_EQ(!m.mac.Stato().TrovaDispositivo(kAuricolari)->utentiIngresso.empty(), c.microfonoAperto)
        << c.nome;
    EXPECT_EQ(m.log.Conta("[captorio] l'aggregate elenca prima 1 flussi d'ingresso del device di "
                          "output (1 buffer): il tap parte dal buffer 1, quei flussi li spengo "
                          "per il nostro IOProc\n"),
              c.primo == 1 ? 1 : 0)
        << c.nome;
    EXPECT_EQ(m.log.Conta("[captorio][ERRORE] flussi d'ingresso del device di output NON spenti "
                          "per il nostro IOProc"),
              c.usoRifiutato ? 1 : 0)
        << c.nome;
    SmontaAggregate(m.ambiente);
    DistruggiTap(m.ambiente);
    // After dismantling, the microphone is released in every case.
    EXPECT_TRUE(m.mac.Stato().TrovaDispositivo(kAuricolari)->utentiIngresso.empty()) << c.nome;
  }
}

TEST_F(TapAggregate, SpeakersWithoutInputsNeedNoStreamUsage) {
  mac.FlussiAggregatoReali(true);
  Costruisci();
  // The speakers have no input streams, so ContaFlussiIngresso returns 0, PuntaAiFlussiDelTap
  // returns early, and no stream usage is set.
  EXPECT_EQ(stato.gCtx.primoBufferTap, 0u);
  EXPECT_EQ(mac.Chiamate("SetPropertyData"), 0);
  Smonta();
}

TEST_F(TapAggregate, PrimerPlaysThreeBuffersOfSilence) {
  // The primer is checked on its own. It should create one output queue, allocate and enqueue
  // three buffers, start and stop the queue, delete it, and advance the simulated clock by 400 ms.
  RiproduciPrimerSilenzio(ambiente);
  EXPECT_EQ(mac.CodeCreate(), 1);
  EXPECT_EQ(mac.CodeEliminate(), 1);
  EXPECT_EQ(mac.Chiamate("QueueAllocateBuffer"), 3);
  EXPECT_EQ(mac.Chiamate("QueueEnqueueBuffer"), 3);
  EXPECT_EQ(mac.Chiamate("QueueStart"), 1);
  EXPECT_EQ(mac.Chiamate("QueueStop"), 1);
  EXPECT_EQ(orologio.Trascorso(), std::chrono::milliseconds(400));
  EXPECT_EQ(log.Righe(), std::vector<std::string>{
                             "[captorio] primer P2 riprodotto (~300ms di silenzio sul default "
                             "output)\n"});
}

TEST_F(TapAggregate, PrimerToleratesAMissingQueueOrBuffers) {
  mac.Fallisci("QueueAllocateBuffer", -108, 1, std::nullopt, std::nullopt);
  // One QueueAllocateBuffer refusal stops the primer before any enqueue, yet the queue it created
  // is still deleted.
  RiproduciPrimerSilenzio(ambiente);
  EXPECT_EQ(mac.Chiamate("QueueEnqueueBuffer"), 0);  // stops at the first failure
  EXPECT_EQ(mac.CodeEliminate(), 1);

  prove::MacDiProva m;
  m.mac.Fallisci("QueueNewOutput", -50);
  // Without an output queue, the primer only logs that it relies on the renderer's primer, and no
  // time passes.
  RiproduciPrimerSilenzio(m.ambiente);
  EXPECT_EQ(m.log.Righe(), std::vector<std::string>{
                               "[captorio] primer: AudioQueueNewOutput non disponibile "
                               "(OSStatus=-50) — conto sul primer P1 del renderer\n"});
  EXPECT_EQ(m.orologio.Trascorso(), std::chrono::milliseconds(0));
}

TEST_F(TapAggregate, RingFollowsTheTapFormat) {
  ImpostaFormato(44100, 6, kFloatPlanare);
  ASSERT_EQ(CreaTapELeggiFormato(ambiente), 0);
  ASSERT_TRUE(ImpostaRing(ambiente, 4.0));
  // 44100 Hz for 4 s gives 176400 frames. The ring takes the channel count, and gCtx the planar
  // layout, from the tap's format, and gCtx points at the state's own ring.
  EXPECT_EQ(stato.gRing.capacityFrames, 176400u);
  EXPECT_EQ(stato.gRing.channels, 6u);
  EXPECT_TRUE(stato.gCtx.planar);
  EXPECT_EQ(stato.gCtx.ring, &stato.gRing);
  // A ring that cannot be allocated is said.
  stato.gFormato.mSampleRate = 4e18;
  // With a rate of 4e18 ImpostaRing returns false. The expected line shows 0 frames, with the 6
  // channels still taken from gFormato.
  EXPECT_FALSE(ImpostaRing(ambiente, 4.0));
  EXPECT_TRUE(log.Contiene("[captorio][ERRORE] RingBufferInit: calloc di 0 frame x 6 canali "
                           "fallita (memoria esaurita?)\n"));
  DistruggiTap(ambiente);
}

}  // namespace
}  // namespace captorio
