/*
 * Maps result codes to short texts held in string literals, so the returned pointer stays valid
 * for the whole program and the caller frees nothing.
 */
#include "RavloDataStreamSDK/Results.h"

namespace RavloDataStreamSDK::CPP {

const char* ResultText(Result::Enum code) noexcept {
  switch (code) {
    case Result::Unknown:
      return "unknown";
    case Result::NotImplemented:
      return "not implemented";
    case Result::Success:
      return "success";
    case Result::InvalidHostName:
      return "invalid host name";
    case Result::ConnectionFailed:
      return "connection failed";
    case Result::AlreadyConnected:
      return "already connected";
    case Result::NotConnected:
      return "not connected";
    case Result::ServerNotResponding:
      return "server not responding";
    case Result::NoFrame:
      return "no frame";
    case Result::InvalidIndex:
      return "invalid index";
    case Result::InvalidSubjectName:
      return "invalid subject name";
    case Result::InvalidSegmentName:
      return "invalid segment name";
    case Result::InvalidMarkerName:
      return "invalid marker name";
    case Result::InvalidArgument:
      return "invalid argument";
    case Result::DataKindNotEnabled:
      return "data kind not enabled";
  }
  // Reached by a value that matches no enumerator, such as an integer cast to the type, and reads
  // the same as Unknown. With no default in the switch, a compiler that checks switches can point
  // out an enumerator without a text.
  return "unknown";
}

}  // namespace RavloDataStreamSDK::CPP
