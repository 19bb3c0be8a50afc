// A well-formed shared library that lacks the application entry point.
extern "C" __attribute__((visibility("default"))) int tellwick_test_not_an_entry_point()
{
    return 7;
}
