// A plug-in library whose hooks fail: LibOpen throws, LibClose answers
// false. Built into a folder of its own, so that only the tests that want it
// load it.
#include <fbsdk/fbsdk.h>

#include <stdexcept>

using namespace ORSDK2015;

namespace {

class FaultyLibrary : public FBLibrary {
 public:
  bool LibOpen() override { throw std::runtime_error("LibOpen failed on purpose"); }
  bool LibClose() override { return false; }
};

FaultyLibrary gLibrary;

}  // namespace
