/*
 * Routes every world and body call through a function table that PhysicsServices_Install copies
 * into file-local state. Each wrapper checks for a missing service first, and also for a null
 * world or body argument where it takes one. When a check fails, creation returns null and the
 * other calls do nothing.
 */
#include "Object/Object_Physics.h"

namespace {

// Installed once at start-up; no reset takes it back.
PhysicsServices g_services = {};

}  // namespace

void PhysicsServices_Install(const PhysicsServices& services)
{
    g_services = services;
}

CPhysicsWorld* PhysicsWorld_Create(int updateSpeed, float scale)
{
    return g_services.createWorld != nullptr ? g_services.createWorld(updateSpeed, scale) : nullptr;
}

void PhysicsWorld_SetGravity(CPhysicsWorld* world, float x, float y)
{
    if (world != nullptr && g_services.setGravity != nullptr) g_services.setGravity(world, x, y);
}

CPhysicsWorld* PhysicsWorld_CopySettings(const CPhysicsWorld* source)
{
    return source != nullptr && g_services.copyWorld != nullptr ? g_services.copyWorld(source) : nullptr;
}

void PhysicsWorld_Delete(CPhysicsWorld* world)
{
    if (world != nullptr && g_services.deleteWorld != nullptr) g_services.deleteWorld(world);
}

CPhysicsObject* PhysicsWorld_CreateBody(CPhysicsWorld* world, CInstance* instance)
{
    // Only the world and the service are tested; the instance is passed on unchecked.
    if (world == nullptr || g_services.createBody == nullptr) return nullptr;
    return g_services.createBody(world, instance);
}

void PhysicsObject_Delete(CPhysicsObject* body)
{
    if (body != nullptr && g_services.deleteBody != nullptr) g_services.deleteBody(body);
}
