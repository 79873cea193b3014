// A shared object that is no music plug-in: it exports no decoder entry.
extern "C" __attribute__((visibility("default"))) int taroxNotAPlugin() { return 1; }
