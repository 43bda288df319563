#include "audio/ciclo_io.h"

#include "audio/oggetti_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

std::optional<CicloIO> CicloDi(const StatoAudioMac& s, AudioObjectID device, bool formatoDellaCreazione) {
  const SimDispositivo* d = nullptr;
  for (const auto& dev : s.dispositivi) {
    if (dev.id == device) d = &dev;
  }
  if (!d) return std::nullopt;
  CicloIO c;
  const SimDispositivo* clock = oggetti::OrologioDi(s, device);
  c.rate = clock->nominalSampleRate;
  c.frames = clock->bufferFrameSize;
  if (const SimTap* tap = oggetti::TapDellAggregato(s, device)) c.tap = tap->id;
  c.format = oggetti::FormatoTapRiportato(s);
  const SimAggregato* aggregate = oggetti::AggregatoDi(s, device);
  if (aggregate && aggregate->tapFormat && formatoDellaCreazione) c.format = *aggregate->tapFormat;
  // The frames come at the clock's pace whatever rate the tap reports.
  if (s.orologioAggregato && aggregate) {
    c.format.mSampleRate = c.rate;
    c.ricampionaWav = true;
  }
  c.riproduzione = s.riproduzione;
  // Denied, the system hands the tap silence and says nothing.
  if (!s.permessoAudio) c.riproduzione = SimRiproduzione{};
  c.canaliIngresso = d->canaliIngresso;
  c.canaliUscita = d->canaliUscita;
  if (aggregate) {
    for (const auto& st : aggregate->flussiIngressoSotto) c.flussiSotto.push_back(st.canali);
  }
  c.zeri = s.zeri;
  return c;
}

std::vector<AudioObjectID> IngressiAperti(const StatoAudioMac& s, AudioObjectID device,
                                          const std::vector<std::uint8_t>& usage) {
  std::vector<AudioObjectID> opened;
  const SimAggregato* aggregate = oggetti::AggregatoDi(s, device);
  if (!aggregate) return opened;
  for (std::size_t i = 0; i < aggregate->flussiIngressoSotto.size(); ++i) {
    if (i >= usage.size() || usage[i]) opened.push_back(aggregate->flussiIngressoSotto[i].dispositivo);
  }
  return opened;
}

}  // namespace simmac
