// The reader's default server address, constructed when the library loads
// and before anything registers.
#include "RavloMobuOpticalData.h"

const std::string RavloDataReader::DEFAULT_PORT_NUM = "801";
const std::string RavloDataReader::DEFAULT_HOST_NAME = "localhost";
