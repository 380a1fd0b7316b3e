// Says what the table it was linked with holds: its row count and, sealed, its cost.

#include "records/limits.h"
#ifdef RECORDS_SEALED
#include "records/sealedtable.h"
#endif

#include <cstdio>

int main()
{
    std::printf("rows %d\n", int(records::kRowCount));
#ifdef RECORDS_SEALED
    std::printf("cost %llu %zu\n", records::kSealedData.cost.opsLimit,
                records::kSealedData.cost.memLimitBytes);
#endif
}
