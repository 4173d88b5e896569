// The plug-in library's load-time objects.
#include "RavloMobuOpticalData.h"

const std::string RavloDataReader::DEFAULT_PORT_NUM = "801";
const std::string RavloDataReader::DEFAULT_HOST_NAME = "localhost";
