// The desktop platform's background web session, on the engine's HTTP library.
#ifdef ORVO_HAVE_DESKTOP_SERVICES

#include "FetcherContract.hpp"

#include "OrvoDesktop/Linux/SoupFetcher.hpp"

INSTANTIATE_TYPED_TEST_SUITE_P(Soup, FetcherContract, ::testing::Types<OrvoRuntime::Linux::SoupFetcher>);

#endif
