// Declarations for the Mac-target compile check only (see README.md).
#ifndef ZIMBRANO_DICHIARAZIONI_MACTYPES_H_
#define ZIMBRANO_DICHIARAZIONI_MACTYPES_H_

// Mac fixed-width typedefs over C's types: OSStatus is signed 32 bits, zero (noErr) meaning
// success; Boolean is one unsigned byte, not C++ bool.
typedef unsigned char UInt8;
typedef signed char SInt8;
typedef unsigned short UInt16;
typedef signed short SInt16;
typedef unsigned int UInt32;
typedef signed int SInt32;
typedef unsigned long long UInt64;
typedef signed long long SInt64;
typedef float Float32;
typedef double Float64;
typedef SInt32 OSStatus;
typedef unsigned char Boolean;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;

enum { noErr = 0 };

#endif
