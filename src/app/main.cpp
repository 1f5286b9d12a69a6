// Process entry: the program's start-up over the embedded front end.
#include "app/run.h"

extern const qb::AssetTable qb_embedded_assets;

int main(int argc, char** argv) {
    return qb::run_app(argc, argv, qb_embedded_assets);
}
