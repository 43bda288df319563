// The simulated Mac's audio hardware as plain data: what devices exist, how
// they are set, which processes capture from which device, what the Mac is
// playing, which taps and aggregate devices programs created, and which
// operations are made to fail. The in-memory Mac keeps one of these in memory;
// the shared Mac keeps one in the state folder (as JSON) so that a test or a
// tool can change the hardware under a running program.
#ifndef SIMMAC_STATO_AUDIO_H_
#define SIMMAC_STATO_AUDIO_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "piattaforma/audio.h"
#include "simmac/regole_muto.h"

namespace simmac {

// The input mute of one element (0 = the device as a whole, n = channel n).
struct SimMuto {
  bool muto = false;
  bool impostabile = true;
};

struct SimDispositivo {
  piattaforma::AudioObjectID id = 0;
  std::string uid;                          // empty: the UID cannot be read
  std::optional<std::string> name;          // absent: the name cannot be read
  std::optional<std::uint32_t> transport;   // absent: no transport property
  std::uint32_t canaliIngresso = 0;         // 0: no input streams
  std::uint32_t canaliUscita = 0;           // 0: no output streams
  std::map<std::uint32_t, SimMuto> mutiIngresso;  // elements that have an input mute
  bool ignoraMuto = false;   // mute writes succeed but change nothing
  bool runningSomewhere = false;
  std::vector<piattaforma::AudioObjectID> activeSubDevices;  // for aggregates
  double nominalSampleRate = 48000;
  std::uint32_t bufferFrameSize = 512;
  // Processes whose running IO opened this device's input through an
  // aggregate built on it: the device reads as running somewhere while any
  // is alive, as a real Mac opens the microphone.
  std::vector<std::int32_t> utentiIngresso;
};

struct SimProcesso {
  piattaforma::AudioObjectID id = 0;
  std::int32_t pid = 0;
  std::string bundleId;                     // empty: unreadable
  std::optional<bool> isRunningInput;       // absent: the property is missing
  std::vector<piattaforma::AudioObjectID> dispositiviIngresso;
};

// What the Mac is playing, heard through a process tap.
struct SimRiproduzione {
  enum class Tipo { kSilenzio, kSinusoide, kWav, kConteggio };
  Tipo tipo = Tipo::kSilenzio;
  double frequenza = 440;   // kSinusoide
  double ampiezza = 0.5;    // kSinusoide
  std::string percorsoWav;      // kWav: 32-bit float WAV, looped
};
// The counting signal: sample (frame f, channel c) is
// CampioneConteggio(f, c); f counts the frames the tap delivered since its
// creation, so consecutive frames of a stream carry consecutive indices even
// across a rebuilt aggregate device.
//
// Encoding, chosen so that every sample is an exactly representable float in
// [-1, 1] and survives any exact copy (no arithmetic): with
//   code = (f mod 2^20) * 16 + (c mod 16) + 1        (1 ... 2^24)
//   value = code / 2^24, negated when bit 20 of f is set.
// So the frame index is known modulo kPeriodoConteggio (2^21 frames, 43.7 s at
// 48 kHz), the channel modulo 16, and 0.0 (silence) is never a counting
// sample.
constexpr std::uint64_t kPeriodoConteggio = std::uint64_t{1} << 21;
float CampioneConteggio(std::uint64_t frame, std::uint32_t canale);
// Inverse of CampioneConteggio: the frame modulo kPeriodoConteggio and the channel
// modulo 16. False when the value is not a counting sample.
[[nodiscard]] bool DecodificaCampioneConteggio(float valore, std::uint64_t* frame,
                                               std::uint32_t* canale);

struct SimTap {
  piattaforma::AudioObjectID id = 0;
  piattaforma::TapDescription description;
  std::int32_t pidProprietario = 0;
};

// An input stream of a sub-device, as an aggregate lists it.
struct SimSottoFlusso {
  piattaforma::AudioObjectID dispositivo = 0;
  std::uint32_t canali = 0;
};

struct SimAggregato {
  piattaforma::AudioObjectID id = 0;
  nlohmann::json description;
  std::int32_t pidProprietario = 0;
  // The tap's format when the aggregate was built: a running aggregate keeps
  // delivering it; a changed tap format reaches programs when they rebuild
  // (on the shared Mac; the in-memory Mac delivers the current one).
  std::optional<piattaforma::AudioStreamBasicDescription> tapFormat;
  // The sub-devices' input streams that come before the tap's, in the
  // sub-device list's order (empty unless the Mac orders streams as a real
  // aggregate does: StatoAudioMac::flussiSottoDispositivi).
  std::vector<SimSottoFlusso> flussiIngressoSotto;
};

// A stretch of monotonic time (the IO clock's nanoseconds) in which taps
// deliver exact zeros whatever plays.
struct SimZeri {
  std::int64_t daNs = 0;
  std::int64_t finoNs = 0;
};

// Makes an operation fail. `operazione` is the method name of Audio
// ("GetPropertyData", "SetPropertyData", "CreateProcessTap", "DeviceStart",
// "QueueNewOutput", ...); `oggetto` and `selector`, when present, narrow it.
// `restanti` < 0: fails every time; otherwise fails that many more times.
struct SimGuasto {
  std::string operazione;
  std::optional<piattaforma::AudioObjectID> oggetto;
  std::optional<std::uint32_t> selector;
  piattaforma::OSStatus status = piattaforma::kErrIllegalOperation;
  int restanti = -1;
};

struct StatoAudioMac {
  std::optional<piattaforma::SystemVersion> versione = piattaforma::SystemVersion{14, 4, 0};
  std::vector<SimDispositivo> dispositivi;     // in the system's order
  piattaforma::AudioObjectID defaultInput = 0;         // 0: none
  piattaforma::AudioObjectID defaultOutput = 0;        // 0: none
  bool haOggettiProcesso = true;          // false: the system lists none (older macOS)
  std::vector<SimProcesso> processi;
  piattaforma::AudioStreamBasicDescription tapFormat{48000, piattaforma::kAudioFormatLinearPCM,
                                        piattaforma::kFormatFlagIsFloat | piattaforma::kFormatFlagIsPacked,
                                        8, 1, 8, 2, 32, 0};
  SimRiproduzione riproduzione;
  std::vector<SimTap> taps;
  std::vector<SimAggregato> aggregati;
  std::vector<SimGuasto> guasti;
  piattaforma::AudioObjectID prossimoIdOggetto = 1000;      // ids handed to new taps, aggregates, devices
  SimRegoleMuto regoleMuto;               // what others do to input mutes (regole_muto.h)

  // Behaviours of real Macs, each off by default.
  // An aggregate's IO runs, its signal is made and its nominal rate reads at
  // its clock device's current rate, while a tap keeps reporting tapFormat.
  bool orologioAggregato = false;
  // A tap reports the default output's rate instead of tapFormat's.
  bool tapSegueDispositivo = false;
  // false: the system-audio recording permission is denied; every call
  // succeeds and taps deliver exact zeros.
  bool permessoAudio = true;
  std::optional<SimZeri> zeri;
  // Aggregates list their sub-devices' input streams before their tap's.
  bool flussiSottoDispositivi = false;

  SimDispositivo* TrovaDispositivo(piattaforma::AudioObjectID id);
  SimDispositivo* TrovaDispositivoPerUid(const std::string& uid);
};

// JSON form of the state (the "audio" member of the state folder). Codes
// (transport, selectors, statuses) are written as four-character strings when
// printable; statuses may also be plain integers. Members left out take their
// defaults; members of the wrong type, unknown kinds and duplicate or reserved
// object ids are malformed.
void to_json(nlohmann::json& j, const StatoAudioMac& s);
void from_json(const nlohmann::json& j, StatoAudioMac& s);  // throws on malformed input
// The non-throwing form for callers: absent when malformed, with the reason
// in *errore.
[[nodiscard]] std::optional<StatoAudioMac> StatoDaJson(const nlohmann::json& j,
                                                       std::string* errore = nullptr);

// Four-character text of a code ("dOut"), or its decimal form when a byte is
// not printable; and back (absent when the text is neither). Text of four
// characters is always read as a code, other text as a decimal number.
std::string TestoFourCC(std::uint32_t codice);
[[nodiscard]] std::optional<std::uint32_t> FourCCDaTesto(const std::string& testo);

}  // namespace simmac

#endif  // SIMMAC_STATO_AUDIO_H_
