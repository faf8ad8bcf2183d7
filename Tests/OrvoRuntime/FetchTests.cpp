// The background web session on the transfer library, which the host and the headless
// platform use.
#include "FetcherContract.hpp"

#include "OrvoRuntime/Fetch.hpp"

INSTANTIATE_TYPED_TEST_SUITE_P(Http, FetcherContract, ::testing::Types<OrvoRuntime::HttpFetcher>);
