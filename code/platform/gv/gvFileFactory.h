// The data-file factory: one shared, parsed document per data file.
#pragma once

#include "platform/asset/AssetFactory.h"

// Assets are gvFile documents described by gvFile::Info. Recreating a
// document writes no "Reloading" lines.
class gvFileFactory : public AssetFactory {
  HX_CLASS(gvFileFactory)
public:
  // Named "gvFileFactory", 101 buckets; becomes g_gvFileFactory unless another holds it.
  gvFileFactory();
  // Clears g_gvFileFactory, then releases every document.
  ~gvFileFactory() override;

protected:
  bool _logRecreate() override { return false; }
};

// The factory, for the data-file cursor; null outside its lifetime.
extern gvFileFactory* g_gvFileFactory;
