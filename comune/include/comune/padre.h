// When a long-running helper's parent is gone. The parent's id read now
// differs from the one read at start when the parent died and the helper was
// adopted (by init, or by a subreaper); an id of 1 means adopted by init even
// when that was already so at start (the parent died before we first looked).
#ifndef COMUNE_PADRE_H_
#define COMUNE_PADRE_H_

namespace comune {

inline constexpr long kPidInit = 1;

[[nodiscard]] constexpr bool PadreAndato(long padreIniziale, long padreAdesso) {
  return padreAdesso != padreIniziale || padreAdesso == kPidInit;
}

}  // namespace comune

#endif  // COMUNE_PADRE_H_
