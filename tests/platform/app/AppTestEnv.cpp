// Finishes the type registry before any case of this program runs (the
// application's constructor does it too, but not every case builds one).
#include <gtest/gtest.h>

#include "platform/reflect/Namespace.h"

namespace {

class RegistryEnvironment : public ::testing::Environment {
public:
  void SetUp() override { ASSERT_TRUE(Namespace::initialize()); }
};

const ::testing::Environment* const s_registry = ::testing::AddGlobalTestEnvironment(new RegistryEnvironment);

}  // namespace
