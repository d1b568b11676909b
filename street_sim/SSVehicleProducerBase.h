// What a vehicle knows of the producer that made it: whether it should
// leave, that it has gone, and a reference count that keeps the producer
// alive while its owner or any of its vehicles holds it.
#pragma once

#include <cstdint>

class Object;
class SSVehicle;

class SSVehicleProducerBase {
public:
  virtual Object* getObject() = 0;
  virtual void Shutdown() = 0;
  virtual void VehicleDisappears(SSVehicle* vehicle) = 0;
  virtual bool NeedVehicleDisappear(SSVehicle* vehicle, unsigned short& counter) = 0;

  void AddProducerRef() { ++m_producerRefCount; }
  // Drops one reference; when none remains (or none was held) the producer
  // is destroyed.
  void ReleaseProducerRef();
  int32_t ProducerRefCount() const { return m_producerRefCount; }

protected:
  virtual ~SSVehicleProducerBase() {}

private:
  int32_t m_producerRefCount = 0;
};
