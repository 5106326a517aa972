// How rooms and instances reach the physics area, which sits above the game
// model: a room's world and the bodies of instances. The physics area's
// services are a seam (PhysicsServices_Install, Engine_Wire); until then no
// world or body is ever made. Worlds and bodies are opaque here: a room owns
// its world, an instance its body.
#pragma once

class CInstance;
class CPhysicsWorld;
class CPhysicsObject;

struct PhysicsServices {
    // A world with the update speed and the scale (metres per pixel).
    CPhysicsWorld* (*createWorld)(int updateSpeed, float scale);
    void (*setGravity)(CPhysicsWorld* world, float x, float y);
    // A new world with the settings of another (no bodies).
    CPhysicsWorld* (*copyWorld)(const CPhysicsWorld* source);
    // Deletes the world; the bodies of instances in it leave their instances.
    void (*deleteWorld)(CPhysicsWorld* world);
    // The body made from the instance's object's physics properties in the
    // world; null when none is made.
    CPhysicsObject* (*createBody)(CPhysicsWorld* world, CInstance* instance);
    // Deletes a body with its joints, in the world that holds it.
    void (*deleteBody)(CPhysicsObject* body);
};

void PhysicsServices_Install(const PhysicsServices& services);

// The installed services, each doing nothing (and making nothing) until
// installed.
CPhysicsWorld* PhysicsWorld_Create(int updateSpeed, float scale);
void PhysicsWorld_SetGravity(CPhysicsWorld* world, float x, float y);
CPhysicsWorld* PhysicsWorld_CopySettings(const CPhysicsWorld* source);
void PhysicsWorld_Delete(CPhysicsWorld* world);
CPhysicsObject* PhysicsWorld_CreateBody(CPhysicsWorld* world, CInstance* instance);
void PhysicsObject_Delete(CPhysicsObject* body);
