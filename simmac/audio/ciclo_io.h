// What one IO cycle of a device carries, read from the state the same way by
// the in-memory Mac and by the shared Mac's IO threads, and which devices'
// inputs an IO proc opens through an aggregate.
#ifndef SIMMAC_AUDIO_CICLO_IO_H_
#define SIMMAC_AUDIO_CICLO_IO_H_

#include <cstdint>
#include <optional>
#include <vector>

#include "piattaforma/audio.h"
#include "simmac/stato_audio.h"

namespace simmac {

struct CicloIO {
  double frequenza = 48000;     // the clock device's nominal rate
  std::uint32_t frames = 512;   // its IO size
  std::optional<piattaforma::AudioObjectID> tap;  // the tap the device reads, if any
  piattaforma::AudioStreamBasicDescription formato;  // what the tap delivers
  SimRiproduzione riproduzione;
  std::uint32_t canaliIngresso = 0;  // without a tap: silent input of this many channels
  std::uint32_t canaliUscita = 0;
  // The channels of the sub-devices' input streams that come before the
  // tap's (each one interleaved buffer).
  std::vector<std::uint32_t> flussiSotto;
  std::optional<SimZeri> zeri;      // the tap delivers zeros in this stretch
  bool ricampionaWav = false;       // a WAV file is played at its own speed
};

// The cycle of `dispositivo`; absent when the device is gone. `formatoDellaCreazione`:
// an aggregate delivers the tap format it was built with (the shared Mac),
// else the current one (the in-memory Mac).
std::optional<CicloIO> CicloDi(const StatoAudioMac& s, piattaforma::AudioObjectID dispositivo,
                               bool formatoDellaCreazione);

// The sub-devices whose input an IO proc on `dispositivo` opens with that stream
// usage (one flag per input stream; missing flags are on).
std::vector<piattaforma::AudioObjectID> IngressiAperti(const StatoAudioMac& s,
                                                       piattaforma::AudioObjectID dispositivo,
                                                       const std::vector<std::uint8_t>& uso);

}  // namespace simmac

#endif  // SIMMAC_AUDIO_CICLO_IO_H_
