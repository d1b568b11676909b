// The data-file factory: shares one parsed document per data file.
#include "platform/gv/gvFileFactory.h"

// name         member   default  (no values)
HX_CLASS_IMPL(gvFileFactory, AssetFactory) {}

gvFileFactory* g_gvFileFactory = nullptr;

gvFileFactory::gvFileFactory() : AssetFactory("gvFileFactory", 101) {
  if (!g_gvFileFactory) g_gvFileFactory = this;
}

gvFileFactory::~gvFileFactory() {
  if (g_gvFileFactory == this) g_gvFileFactory = nullptr;
}
