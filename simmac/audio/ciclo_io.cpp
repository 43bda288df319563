/*
 * Builds, from the simulated Mac's state, one device's IO cycle: rate and buffer frames from the
 * device's clock, the tap and its format, the playback that feeds it, channel counts and each
 * input sub-stream's channels; and lists which aggregate input sub-devices a cycle opens. CicloDi
 * gives nothing for an unknown device id.
 */
#include "audio/ciclo_io.h"

#include "audio/oggetti_audio.h"

namespace simmac {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

std::optional<CicloIO> CicloDi(const StatoAudioMac& s, AudioObjectID dispositivo,
                               bool formatoDellaCreazione) {
  const SimDispositivo* d = nullptr;
  for (const auto& candidato : s.dispositivi) {
    // If ids repeat, the last match wins.
    if (candidato.id == dispositivo) d = &candidato;
  }
  if (!d) return std::nullopt;
  CicloIO c;
  const SimDispositivo* orologio = oggetti::OrologioDi(s, dispositivo);
  c.frequenza = orologio->nominalSampleRate;
  c.frames = orologio->bufferFrameSize;
  if (const SimTap* tap = oggetti::TapDellAggregato(s, dispositivo)) c.tap = tap->id;
  c.formato = oggetti::FormatoTapRiportato(s);
  const SimAggregato* aggregato = oggetti::AggregatoDi(s, dispositivo);
  // The reported tap format is the default; the aggregate's own tap format replaces it only when
  // the creation format is asked for.
  if (aggregato && aggregato->tapFormat && formatoDellaCreazione) c.formato = *aggregato->tapFormat;
  // The frames come at the clock's pace whatever rate the tap reports.
  if (s.orologioAggregato && aggregato) {
    c.formato.mSampleRate = c.frequenza;
    c.ricampionaWav = true;
  }
  c.riproduzione = s.riproduzione;
  // Denied, the system hands the tap silence and says nothing.
  if (!s.permessoAudio) c.riproduzione = SimRiproduzione{};
  c.canaliIngresso = d->canaliIngresso;
  c.canaliUscita = d->canaliUscita;
  if (aggregato) {
    // One entry per input sub-stream of the aggregate, in its order.
    for (const auto& st : aggregato->flussiIngressoSotto) c.flussiSotto.push_back(st.canali);
  }
  c.zeri = s.zeri;
  return c;
}

std::vector<AudioObjectID> IngressiAperti(const StatoAudioMac& s, AudioObjectID dispositivo,
                                          const std::vector<std::uint8_t>& uso) {
  std::vector<AudioObjectID> aperti;
  const SimAggregato* aggregato = oggetti::AggregatoDi(s, dispositivo);
  if (!aggregato) return aperti;
  for (std::size_t i = 0; i < aggregato->flussiIngressoSotto.size(); ++i) {
    // uso is indexed by sub-stream; indices past its end count as open, so an empty uso opens all,
    // and a zero entry closes that one: three streams with uso {1,0} open the first and third.
    if (i >= uso.size() || uso[i]) aperti.push_back(aggregato->flussiIngressoSotto[i].dispositivo);
  }
  return aperti;
}

}  // namespace simmac
