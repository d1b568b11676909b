// Instance objects: many objects share one read-only template loaded from a
// data file; the template is an asset of the "InstanceObjects" factory keyed
// by its class and file, and each instance holds a counted reference to it.
#pragma once

#include "platform/asset/AssetFactory.h"
#include "platform/object/objNamedNode.h"

// The interface part mixed into instance classes (registered with
// REG_INTERFACE(IInstanceObject) in the implementing class's initialiser).
class IInstanceObject {
  HX_INTERFACE(IInstanceObject)
public:
  // The template: an object tree that is also an asset. Each template class
  // names the class of its instances.
  class Data : public objNamedTree, public Asset {
    HX_CLASS(Data)
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    // Description of a template: its class and its data file ("File").
    class Info : public AssetInfo {
      HX_CLASS(Info)
    public:
      Info() {}
      // Loads the template from the file; null unless the file's object is
      // of the template class.
      Asset* _allocate() override;
      // Destroys the template that owns the asset part.
      void _release(Asset* asset) override;
      const Class* _getAssetClass() const override;
      // Same file and same template class.
      int compare(const AssetInfo* other) const override;

      HX_FILE_REF m_file = -1;
      const Class* m_dataClass = nullptr;
    };

    Data() {}
    // The class of the instances made from this template.
    virtual const Class* getInstanceClass() const = 0;
    // A new instance holding a reference to this template; null when the
    // template was not made by a factory, the class cannot be created or
    // does not implement IInstanceObject, or no reference can be had.
    virtual objSerial* _createInstance() const;
  };

  IInstanceObject() {}
  // Does not release the template: the implementing class calls _releaseData.
  virtual ~IInstanceObject() {}

  // The class of this instance's template.
  virtual const Class* _getDataClass() const = 0;
  // A new description (class and data file), or null when the class is not a
  // template class or the data file is not valid.
  virtual Data::Info* _createAssetInfo();
  // Takes the description's data file (none for null).
  virtual void _copyAssetInfo(const Data::Info* info);
  // Called when the template reference has been filled.
  virtual void _onSetData() {}

  // The application's "InstanceObjects" factory, or null before it exists.
  static AssetFactory* GetFactory();
  // Set by the application when it creates (or destroys: null) that factory.
  static void SetFactory(AssetFactory* factory);
  // Collects unreferenced templates of the factory, when it exists.
  static void CollectGarbage();

  bool _setDataFile(const HX_FILE_REF& file);
  // Fills the template reference from the factory; false without a factory
  // or when no template can be had.
  bool _createData();
  void _releaseData();

  HX_FILE_REF getDataFile() const { return m_dataFile; }
  Data* getData() const;

protected:
  HX_FILE_REF m_dataFile = -1;
  AssetRef m_data;
};
