// fuzz-libs: ostrel_core
// Loads arbitrary bytes as settings.ini and reads every key the options read.
#include <cstdio>
#include <string>

#include "core/ini_document.h"
#include "core/logging.h"
#include "core/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_bDebugLogEnabled = false;  // the options dump would dominate every run
    const char* path = "fuzz_settings.ini";
    FILE* f = fopen(path, "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    CIniDocument doc(path);
    doc.Load();
    doc.GetInt("Ostrel", "bacnet_port", 47808);
    doc.GetBool("ostrel", "DEBUG", true);
    doc.GetString("Ostrel", "csSelectedDeviceName", "");

    // The options load the same file by its fixed name.
    rename(path, "settings.ini");
    g_Options.Load();
    return 0;
}
