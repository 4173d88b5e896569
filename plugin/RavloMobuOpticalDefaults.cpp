// The reader's default server address, constructed when the library loads
// and before anything registers. The priority (lower runs first; the default
// is the lowest, 65535) puts them ahead of every other load-time initialiser
// of the library, whatever the order of the units on the link line; within
// this unit they are made in the order written and destroyed in reverse.
#include "RavloMobuOpticalData.h"

#define RAVLO_BEFORE_OTHER_INITIALISERS __attribute__((init_priority(1000)))

const std::string RavloDataReader::DEFAULT_PORT_NUM RAVLO_BEFORE_OTHER_INITIALISERS = "801";
const std::string RavloDataReader::DEFAULT_HOST_NAME RAVLO_BEFORE_OTHER_INITIALISERS = "localhost";
