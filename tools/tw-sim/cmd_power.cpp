// tw-sim power: the network scenario's power layer after N months (capacity
// and use, consumers served) and its powered map as a PPM image.
int cmdNetLayerReport(const char* kind, int argc, char** argv);

int cmdPower(int argc, char** argv) { return cmdNetLayerReport("power", argc, argv); }
