// The street-simulation layer: the animated vehicles on the networks. Its
// class-wide side owns the five asset factories through which every street
// description is loaded and shared, the file-path builders and getters of
// those descriptions, the attributes held for a whole city, the line reader
// of the attribute text files and the background thread that preloads the
// key vehicle descriptions once per program run.
#pragma once

#include <cstdint>
#include <string>

#include "game/city/tarnwick_gocitylayer.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"

class AssetFactory;
class SSStrtSimOccupant;
class SSVehicleAttrib;
class SSVehiclePathAttrib;
class SSStrtSimTrBlockAttrib;

class SSStrtSimLayer : public Tarnwick::cLayerAgent {
  HX_CLASS(SSStrtSimLayer)
public:
  enum { kKeyVehicleCount = 15, kEmergencyVehicleCount = 3 };
  // The block kind whose rotation 0 is held for the whole city.
  static constexpr uint32_t kDefaultBlockId = 0x1d00;

  SSStrtSimLayer() : cLayerAgent(Tarnwick::kExecutionInterval_Day) {}

  // The city's start and end of every layer: the class-wide resources.
  void StaticInit() override { InitResources(); }
  void StaticShutdown() override { ShutdownResources(); }
  // Starts the background loader (first city of the run only), then joins
  // the layer simulator.
  bool SimulationBegin() override;

  // Makes the factories and loads the held attributes (again after a
  // shutdown; a second call without shutdown does nothing).
  static void InitResources();
  // Joins the loader, releases the key vehicles and held attributes, then
  // destroys the factories. Nothing when not initialised.
  static void ShutdownResources();
  static bool ResourcesReady() { return spBlocks != nullptr; }
  // The traffic-block and path factories (null before InitResources).
  static AssetFactory* BlockFactory() { return spBlocks; }
  static AssetFactory* PathFactory() { return spPaths; }

  // Path builders: register "...%08x..." of the id and answer the reference.
  static HX_FILE_REF MakeVehicleAttribPath(uint32_t id);
  static HX_FILE_REF MakeVehiclePathAttribPath(uint32_t id);
  static HX_FILE_REF MakeVehicleProducerAttribPath(uint32_t id);
  static HX_FILE_REF MakeSSTrBlockAttribPath(uint32_t id);
  static HX_FILE_REF MakeScriptPath(uint32_t id);
  static HX_FILE_REF MakeSpritePath(uint32_t id);

  // Getters: the shared attribute of a file through its factory. False with
  // an empty pointer when the factory does not exist (before InitResources)
  // or the file gives no attribute.
  static bool GetVehicleAttrib(const HX_FILE_REF& file, AssetPtr<SSVehicleAttrib>& out);
  static bool GetVclPathAttrib(const HX_FILE_REF& file, AssetPtr<SSVehiclePathAttrib>& out);
  static bool GetSSTrBlockAttrib(const HX_FILE_REF& file, AssetPtr<SSStrtSimTrBlockAttrib>& out);
  // Producer, train, air and script descriptions have no reader in this
  // build: these answer false with an empty pointer, as for a missing file.
  static bool GetVclProducerAttrib(const HX_FILE_REF& file, AssetRef& out);
  static bool GetTrainProducerAttrib(uint32_t id, AssetRef& out);
  static bool GetAirProducerAttrib(uint32_t id, AssetRef& out);
  static bool GetScript(const HX_FILE_REF& file, AssetRef& out);

  // The line reader of the attribute text files: a carriage return ends a
  // line (true); a line feed is dropped wherever it stands; a carriage
  // return that is the first byte of the call is skipped. At the end of the
  // file false, the string holding what was read.
  static bool GetTextLine(HX_FILE* file, std::string& line);

  // The block attribute held for the city (kind 0x1d, rotation 0); empty
  // when it failed or before InitResources.
  static const AssetPtr<SSStrtSimTrBlockAttrib>& DefaultTrBlockAttrib() { return spDefaultSSTrBlockAttrib; }
  // The key vehicles the loader preloaded (empty entries for files that do
  // not load); null when no loader ran for this city.
  static const AssetPtr<SSVehicleAttrib>* KeyVehicles() { return sKeyVehicles; }
  static const HX_FILE_REF* EmergencyVehicles() { return sEmergencyVehicles; }

  // The background loader. Starts it when loading is enabled, it never
  // completed in this run and none is loading; a finished thread still
  // recorded is joined first.
  static void StartBackgroundResLoader();
  // Waits for a running loader (true) or joins a finished one (false);
  // false when none is recorded.
  static bool EndBackgroundResLoader();
  static bool BackgroundResLoadingCompleted();
  // 0 idle, 1 the main thread waits for the loader, 2 loading.
  static int BackgroundResLoaderStatus();

  // Sends a helicopter from one cell to another. Null when the cells are
  // equal or there is no helicopter producer (none is built yet: always null).
  SSStrtSimOccupant* DispatchHelicopter(uint32_t fromX, uint32_t fromZ, uint32_t toX, uint32_t toZ);
  // Ends a helicopter's dispatch mission; anything that is not a helicopter
  // (null included) is left alone.
  void RevokeDispatchedHelicopter(SSStrtSimOccupant* helicopter);

private:
  static int BackgroundResLoaderThreadFunction(void*);

  static AssetFactory* spVehicles;
  static AssetFactory* spScripts;
  static AssetFactory* spProducers;
  static AssetFactory* spBlocks;
  static AssetFactory* spPaths;
  static HX_FILE_REF* sEmergencyVehicles;
  static AssetPtr<SSStrtSimTrBlockAttrib> spDefaultSSTrBlockAttrib;
  static AssetPtr<SSVehicleAttrib>* sKeyVehicles;
  static bool sbBackgroundResLoadingEnabled;
};
