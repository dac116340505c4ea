#pragma once
// A link of the test's own on switched media (testkit/switched_media.h: the system's port opener,
// socket and clock until a fake puts itself in place), the loader that speaks through it and a
// firmware reader. Fixtures hold one, declared before any fake medium so that the link outlives
// the media it drives.
#include "firmware/srec.h"
#include "link/link.h"
#include "loader/loader.h"
#include "testkit/switched_media.h"

namespace tarnlink::testing {

struct LinkUnderTest {
  LinkUnderTest() { media_.Attach(link_); }
  LinkUnderTest(const LinkUnderTest&) = delete;
  LinkUnderTest& operator=(const LinkUnderTest&) = delete;

  SwitchedMedia media_;
  Link link_{media_.Ports(), media_.Socket(), media_.Clock()};
  Loader loader_{link_};
  FwReader reader_;
};

}  // namespace tarnlink::testing
