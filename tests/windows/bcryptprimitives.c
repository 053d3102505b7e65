/* A stand-in for the system's bcryptprimitives.dll in the test's wine prefix only: wine 8 has
   none, and programs built with Go 1.24 or later (sing-box.exe) load it at start for
   ProcessPrng. This one draws the bytes from the system's generator (RtlGenRandom).
   Windows 10 and 11 have the real library; nothing of this is installed. */
#include <windows.h>

BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length); /* RtlGenRandom, advapi32 */

__declspec(dllexport) BOOL WINAPI ProcessPrng(PBYTE data, SIZE_T size) {
  while (size > 0) {
    const ULONG chunk = size > 0x40000000 ? 0x40000000 : (ULONG)size;
    if (!SystemFunction036(data, chunk)) return FALSE;
    data += chunk;
    size -= chunk;
  }
  return TRUE;
}
