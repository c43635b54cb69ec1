// A game that serves a client's burst: network_create_server on the port the
// test names ($TESSARO_BURST_PORT), and a networking event that counts the
// data packets, checks that each begins with its number (buffer_read of a
// u32), and at the client's disconnect prints how many came and how many were
// out of order, then ends. check.sh runs a client beside every "net_" game
// (burst_client.py): the engine handshake, then the burst, then it leaves.
#include "tools/bytecodegames/GameBuilder.h"

namespace bytecodegames {

namespace {

constexpr int kBurstPackets = 100000;
constexpr int kNetworkingEvent = 68;  // an asynchronous event: other, subtype 68
constexpr int kOtherEvents = 7;

// ds_map_find_value(async_load, key)
std::string LoadValue(const std::string& key) {
  return Text(key) + " push.v self:%async_load\n call $ds_map_find_value 2\n";
}

Game Burst() {
  GameBuilder g("net_burst", false);
  // server = network_create_server(network_socket_tcp, real(environment_get_variable(...)), 1)
  const int create = g.Code("tsl_Object_obj_main_Create_0",
                            Int(0) + " pop.v.v self:%count\n" + Int(0) + " pop.v.v self:%bad\n" + Int(1) +
                                Text("TESSARO_BURST_PORT") +
                                " call $environment_get_variable 1\n call $real 1\n" + Int(0) +
                                " call $network_create_server 3\n pop.v.v self:%server\n");
  const int networking = g.Code(
      "tsl_Object_obj_main_Other_68",
      LoadValue("type") + " pop.v.v self:%kind\n"
      // type 3: buffer_read(buffer, buffer_u32) is the packet's number
      " push.v self:%kind\n" + Int(3) + " set.v.v 3\n bf notdata\n" + Int(5) + LoadValue("buffer") +
          " call $buffer_read 2\n push.v self:%count\n set.v.v 4\n bf inorder\n push.v self:%bad\n" + Int(1) +
          " add.v.v\n pop.v.v self:%bad\n"
          "inorder:\n push.v self:%count\n" + Int(1) + " add.v.v\n pop.v.v self:%count\n"
          "notdata:\n"
          // type 2: the client left
          " push.v self:%kind\n" + Int(2) + " set.v.v 3\n bf done\n" + Print(g, " push.v self:%count\n") +
          Print(g, " push.v self:%bad\n") + End(g) + "done:\n");
  datafile::ObjectDef& main = g.Object("obj_main");
  AddCreate(main, create);
  main.events.push_back({kOtherEvents, kNetworkingEvent, networking});
  OneInstanceRoom(g, 0);
  g.Expect({std::to_string(kBurstPackets), "0"});
  return g.Build();
}

std::vector<Game> Games() { return {Burst()}; }

const Registration kRegistered(&Games);

}  // namespace

}  // namespace bytecodegames
