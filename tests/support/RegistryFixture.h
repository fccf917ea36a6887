#pragma once

#include "core/CreatorRegistry.h"

#include <gtest/gtest.h>

// A test with the core classes registered, and a fresh registry afterwards.
class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override { Core::CreatorRegistry::instance().registerCoreClasses(); }
    void TearDown() override { Core::CreatorRegistry::destroyInstance(); }
};
