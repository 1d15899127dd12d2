#include "media/budget/FreedMemory.h"

// Any header of the C library's defines __GLIBC__ where it is glibc, whose allocator this is for.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void FreedMemory::handBack()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}
