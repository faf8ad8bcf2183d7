// A library that loads but has no runtime entry point.
extern "C" {
__attribute__((visibility("default"))) int orvo_fixture_marker = 1;
}
