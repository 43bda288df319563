// The readable table of `macsim mostra`.
#include <cstdio>
#include <sstream>

#include "audio/oggetti_audio.h"
#include "macsim/strumento_audio.h"

namespace simmac::strumento {

using namespace piattaforma;  // the simulator speaks the platform's vocabulary

namespace {

// Each input-mute element becomes "element:sì/no", with "(fisso)" added when it cannot be set. For
// example, element 0 muted and element 1 unmuted and not settable give "0:sì,1:no(fisso)". With no
// elements the early "-" return also hides `ignoraMuto`.
std::string Muti(const SimDispositivo& d) {
  if (d.mutiIngresso.empty()) return "-";
  std::string out;
  for (const auto& [elemento, m] : d.mutiIngresso) {
    if (!out.empty()) out += ",";
    out += std::to_string(elemento) + ":" + (m.muto ? "sì" : "no");
    if (!m.impostabile) out += "(fisso)";
  }
  if (d.ignoraMuto) out += " ignora-comandi";
  return out;
}

std::string Riproduzione(const SimRiproduzione& p) {
  char buf[128];
  switch (p.tipo) {
    case SimRiproduzione::Tipo::kSilenzio: return "silenzio";
    case SimRiproduzione::Tipo::kSinusoide:
      std::snprintf(buf, sizeof buf, "sinusoide %.1f Hz, ampiezza %.3f", p.frequenza, p.ampiezza);
      return buf;
    case SimRiproduzione::Tipo::kWav: return "wav " + p.percorsoWav;
    case SimRiproduzione::Tipo::kConteggio: return "conteggio";
  }
  // Reached only when `tipo` holds none of the listed values.
  return "?";
}

std::string Proprietario(std::int32_t pid) {
  // A pid of zero or below means no owner. A pid that is no longer alive is still shown, marked as
  // not counting.
  if (pid <= 0) return "nessuno";
  return std::to_string(pid) + (oggetti::ProcessoVivo(pid) ? "" : " (morto: non conta)");
}

}  // namespace

std::string Tabella(const StatoAudioMac& s) {
  std::ostringstream out;
  char riga[512];
  out << "macOS: ";
  if (s.versione) {
    out << s.versione->major << "." << s.versione->minor << "." << s.versione->patch << "\n";
  } else {
    out << "assente\n";
  }
  out << "dispositivi:\n";
  // The header uses the same widths as the row format so the columns line up. Longer values push
  // later columns right, and snprintf cuts any line at 511 characters.
  std::snprintf(riga, sizeof riga, "  %-6s %-5s %-4s %-4s %-5s %-8s %-9s %-22s %s\n", "id", "trasp",
                "in", "out", "pred", "Hz", "in-uso", "muto", "nome [uid]");
  out << riga;
  for (const auto& d : s.dispositivi) {
    // A device that is both default input and default output shows "IO".
    std::string predefinito =
        std::string(s.defaultInput == d.id ? "I" : "") + (s.defaultOutput == d.id ? "O" : "");
    // Devices without a transport show "-", and unreadable names or UIDs get placeholder text, so
    // every device still takes one row.
    std::snprintf(riga, sizeof riga, "  %-6u %-5s %-4u %-4u %-5s %-8.0f %-9s %-22s %s [%s]\n", d.id,
                  d.transport ? TestoFourCC(*d.transport).c_str() : "-", d.canaliIngresso,
                  d.canaliUscita, predefinito.empty() ? "-" : predefinito.c_str(),
                  d.nominalSampleRate, oggetti::InUsoAltrove(d) ? "sì" : "no", Muti(d).c_str(),
                  d.name ? d.name->c_str() : "(nome illeggibile)",
                  d.uid.empty() ? "uid illeggibile" : d.uid.c_str());
    out << riga;
  }
  out << "processi:";
  // The line can say there are no process objects and still be followed by an empty list.
  if (!s.haOggettiProcesso) out << " nessun oggetto processo (sistema vecchio)";
  out << "\n";
  for (const auto& p : s.processi) {
    std::string dispositivi;
    for (auto id : p.dispositiviIngresso) dispositivi += (dispositivi.empty() ? "" : ",") + std::to_string(id);
    // An absent `isRunningInput` prints "?", which keeps it apart from a known "no".
    std::snprintf(riga, sizeof riga, "  %-6u pid %-7d %-28s cattura: %-6s da: %s\n", p.id, p.pid,
                  p.bundleId.empty() ? "(bundle illeggibile)" : p.bundleId.c_str(),
                  !p.isRunningInput ? "?" : *p.isRunningInput ? "sì" : "no",
                  dispositivi.empty() ? "-" : dispositivi.c_str());
    out << riga;
  }
  const auto& f = s.tapFormat;
  // The flag word is shown raw in hex as well as decoded into float/integer and
  // planar/interleaved.
  std::snprintf(riga, sizeof riga, "formato tap: %.0f Hz, %u canali, %u bit %s, %s, flag 0x%x\n",
                f.mSampleRate, f.mChannelsPerFrame, f.mBitsPerChannel,
                f.mFormatFlags & kFormatFlagIsFloat ? "float" : "interi",
                f.mFormatFlags & kFormatFlagIsNonInterleaved ? "planare" : "interleaved",
                f.mFormatFlags);
  out << riga;
  out << "in riproduzione: " << Riproduzione(s.riproduzione) << "\n";
  // The real Mac's behaviours, only those switched on.
  std::string reale;
  if (s.orologioAggregato) reale += " orologio-aggregato";
  if (s.tapSegueDispositivo) reale += " tap-segue-dispositivo";
  // Unlike the other behaviours, the audio permission is listed when it is switched off.
  if (!s.permessoAudio) reale += " permesso-audio-negato";
  if (s.zeri) reale += " zeri";
  if (s.flussiSottoDispositivi) reale += " flussi-aggregato-reali";
  if (!reale.empty()) out << "come un Mac vero:" << reale << "\n";
  for (const auto& t : s.taps) {
    out << "tap " << t.id << " \"" << t.description.name << "\" uuid " << t.description.uuid
        << ", proprietario " << Proprietario(t.pidProprietario) << "\n";
  }
  for (const auto& a : s.aggregati) {
    out << "aggregato " << a.id << " \"" << a.description.value("name", "") << "\""
        << (a.description.value("private", false) ? " privato" : "") << ", proprietario "
        << Proprietario(a.pidProprietario) << "\n";
  }
  for (const auto& g : s.guasti) {
    out << "guasto: " << g.operazione;
    if (g.oggetto) out << " oggetto " << *g.oggetto;
    if (g.selector) out << " selettore '" << TestoFourCC(*g.selector) << "'";
    // The status is shown as four-character text only when it is positive and TestoFourCC gives
    // exactly four characters. Otherwise only the number is printed.
    std::string status = TestoFourCC(static_cast<std::uint32_t>(g.status));
    out << " -> " << g.status;
    if (g.status > 0 && status.size() == 4) out << " ('" << status << "')";
    // A negative `restanti` means the fault fires on every call. Otherwise the number of times
    // left is shown.
    out << (g.restanti < 0 ? ", sempre" : ", ancora " + std::to_string(g.restanti) + " volte") << "\n";
  }
  // Added last, and empty while no mute rules are staged.
  out << TestoRegoleMuto(s);
  return out.str();
}

}  // namespace simmac::strumento
