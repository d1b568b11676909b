// tw-sim water: the network scenario's water layer after N months (groups,
// water used, buildings watered) and its wet map as a PPM image.
int cmdNetLayerReport(const char* kind, int argc, char** argv);

int cmdWater(int argc, char** argv) { return cmdNetLayerReport("water", argc, argv); }
