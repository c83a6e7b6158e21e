// The INDI client library (1.9.9) inside the bridge keeps each device and its properties in a
// reference cycle, so every connection's device tree outlives the connection. That leak is
// the client library's: the leak checker of the sanitizer build passes over it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libindiclient.so\n";
}
