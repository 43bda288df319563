/* Darwin's <paths.h>, which Zig's Darwin headers leave out; libuv's Unix
   process code wants the default search path from it. Values as Darwin
   defines them. */
#ifndef _PATHS_H_
#define _PATHS_H_
#include <sys/paths.h>
#define _PATH_BSHELL "/bin/sh"
#define _PATH_DEFPATH "/usr/bin:/bin"
#define _PATH_DEVNULL "/dev/null"
#define _PATH_STDPATH "/usr/bin:/bin:/usr/sbin:/sbin"
#define _PATH_TMP "/tmp/"
#endif
