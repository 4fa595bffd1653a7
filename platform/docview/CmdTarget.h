// Command targets: command maps (id -> handler, id -> update handler) and the routing of an id along
// an ordered list of targets, testable without windows.
#pragma once

#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/Object.h"

// What an update handler sets for one command: enabled and check state.
class CCmdUI {
 public:
  explicit CCmdUI(UINT id) : m_nID(id) {}
  void Enable(bool on = true) { m_bEnabled = on; m_bEnableChanged = true; }
  void SetCheck(int check = 1) { m_nCheck = check; }

  UINT m_nID;
  bool m_bEnabled = true;
  bool m_bEnableChanged = false;
  int m_nCheck = 0;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  using Handler = std::function<void()>;
  using UpdateHandler = std::function<void(CCmdUI*)>;

  ~CCmdTarget() override = default;

  // This target's own maps. Without an update handler, a handled command is enabled.
  void OnCommand(UINT id, Handler handler) { m_commands[id] = std::move(handler); }
  void OnUpdateCommand(UINT id, UpdateHandler handler) { m_updates[id] = std::move(handler); }
  // The same handler for a range of ids; the id reaches it.
  void OnCommandRange(UINT first, UINT last, std::function<void(UINT)> handler);
  void OnUpdateCommandRange(UINT first, UINT last, std::function<void(CCmdUI*)> handler);

  bool HasCommand(UINT id) const { return m_commands.count(id) != 0; }
  bool HasUpdate(UINT id) const { return m_updates.count(id) != 0; }

  // Runs this target's own handler; false when its map has none.
  virtual bool ExecuteOwn(UINT id);
  // Runs this target's own update handler; false when its map has none.
  virtual bool UpdateOwn(CCmdUI* cmdUI);

  // The targets a command goes through when it reaches this one, this one included, in order.
  // A plain target is its own route; views, frames and the application add what follows them.
  virtual void GetRoute(std::vector<CCmdTarget*>& route);

  // Routes the id from this target: the first target with a handler runs it. False when none has one.
  bool Route(UINT id);
  // The update state along the route: the first update handler decides; without one the command is
  // enabled exactly when some target handles it.
  CCmdUI Update(UINT id);
  bool IsEnabled(UINT id) { return Update(id).m_bEnabled; }
  int GetCheck(UINT id) { return Update(id).m_nCheck; }

 private:
  std::unordered_map<UINT, Handler> m_commands;
  std::unordered_map<UINT, UpdateHandler> m_updates;
};

// Routing along an explicit list of targets (nulls are skipped).
bool RouteCommand(std::span<CCmdTarget* const> route, UINT id);
CCmdUI UpdateCommand(std::span<CCmdTarget* const> route, UINT id);
