// Unpacks arbitrary bytes as a stage snapshot's root record; what unpacks packs again within the
// snapshot buffer and unpacks to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Protocol/SaveRecords.h"

using pelmobile::City_Serialize_Infos;

static std::vector<uint8_t> pack(const City_Serialize_Infos& r, bool varint) {
    std::vector<uint8_t> out(pelmobile::kSnapshotBufferSize);
    uint64_t used = 0;
    if (r.packTLV(out.data(), out.size(), &used, varint) != 0) std::abort();
    out.resize(used);
    return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto root = std::make_unique<City_Serialize_Infos>();
    static auto again = std::make_unique<City_Serialize_Infos>();
    root->construct();
    if (root->unpackTLV(data, size, nullptr) != 0) return 0;
    std::vector<uint8_t> a = pack(*root, true);
    again->construct();
    if (again->unpackTLV(a.data(), a.size(), nullptr) != 0) std::abort();
    if (pack(*again, true) != a) std::abort();
    return 0;
}

#ifdef FUZZ_WRITE_SEEDS
#include <cstdio>
static void write(const char* dir, const char* name, const std::vector<uint8_t>& v) {
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
    FILE* f = std::fopen(path, "wb");
    std::fwrite(v.data(), 1, v.size(), f);
    std::fclose(f);
}
int main(int argc, char** argv) {
    auto r = std::make_unique<City_Serialize_Infos>();
    r->construct();
    write(argv[1], "empty_root", pack(*r, true));
    std::strcpy(r->szLua_data, "stage={a=1}");
    r->nM_iPhaseJackaroo = -1;
    r->iMvBuildingStates_size = 2;
    r->astMvBuildingStates[1].iKey = 4;
    r->astMvBuildingStates[1].iValue = 2;
    auto& vm = r->stVillager_mgr_infos;
    vm.iVVillagers_size = 2;
    vm.astVVillagers[0].iCharID = 10;
    vm.astVVillagers[0].iReplica = -1;
    vm.astVVillagers[1].stSerialize_Size.wMidRoutePoint_size = 2;
    vm.astVVillagers[1].midRoutePoint[1] = 7;
    vm.astVVillagers[1].stSerialize_Size.wM_gridDisturb_size = 1;
    vm.astVVillagers[1].szM_gridDisturb[0] = -1;
    std::strcpy(vm.astVVillagers[1].szArma_movName, "walk");
    vm.iVJetGenerator_size = 1;
    vm.astVJetGenerator[0].wM_sFreeNodes_size = 2;
    vm.astVJetGenerator[0].wM_iReadyNode_size = 1;
    vm.iVJetDelayInfo_size = 1;
    vm.astVJetDelayInfo[0].iDelayWait = 90;
    r->stEffectPlay_mgr_infos.iEffectPlayInfos_size = 1;
    r->stEffectPlay_mgr_infos.astEffectPlayInfos[0].iChildIncIds_size = 2;
    r->stTabloid_mgr_infos.nNews_size = 1;
    r->stTabloid_mgr_infos.astNews[0].iObjQue_size = 2;
    r->stMutualComposite_mgr_infos.nMutualBind_infos_size = 2;
    r->stAngel_mgr_infos.iM_vAngels_size = 1;
    r->stBattle_record_infos.iBattleRecord_soulCaches_size = 1;
    r->stStage_mgr_infos.iTabloidFresh_size = 1;
    write(argv[1], "small_stage_varint", pack(*r, true));
    write(argv[1], "small_stage_fixed", pack(*r, false));
    (void)argc;
    return 0;
}
#endif
