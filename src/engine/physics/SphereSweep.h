// Exact sphere tests against triangles, for the wheel casts and the overlap checks of the queries: a
// sphere swept along a line to its first touch of a face, an edge or a corner, and a sphere overlap.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace engine::physics_detail {

// The point of triangle abc nearest to p.
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c);

// Whether any triangle offered comes closer to `centre` than the radius.
struct TriangleOverlap : btTriangleCallback {
  btVector3 centre;
  btScalar radiusSqr;
  bool found = false;
  void processTriangle(btVector3* t, int, int) override {
    if (found) return;
    if ((ClosestOnTriangle(centre, t[0], t[1], t[2]) - centre).length2() < radiusSqr) found = true;
  }
};

// A sphere moving through triangles, solved exactly: the first touch of a face, an edge or a corner.
// Bullet's general convex cast iterates towards the answer per triangle; wheels cast every step.
struct SphereSweep : btTriangleCallback {
  btVector3 from, dir;  // mesh space; dir has unit length
  btScalar radius = 0;
  btScalar best = 0;  // the reach: touches farther away do not count
  btVector3 point, normal;
  bool hit = false;

  void Offer(btScalar t, const btVector3& p, const btVector3& n) {
    if (t > best) return;
    best = t;
    point = p;
    normal = n;
    hit = true;
  }
  void Corner(const btVector3& v) {
    const btVector3 m = from - v;
    const btScalar b = m.dot(dir), c = m.length2() - radius * radius;
    if (c > 0 && b > 0) return;
    const btScalar disc = b * b - c;
    if (disc < 0) return;
    const btScalar t = std::max(btScalar(0), -b - std::sqrt(disc));
    const btVector3 n = from + dir * t - v;
    Offer(t, v, n.length2() > 0 ? n.normalized() : -dir);
  }
  void Edge(const btVector3& p, const btVector3& q) {
    const btVector3 e = q - p;
    const btScalar ee = e.length2();
    if (ee < btScalar(1e-12)) return;
    const btVector3 m = from - p;
    const btScalar md = m.dot(e), dd = dir.dot(e);
    const btScalar a = ee - dd * dd;
    if (a < btScalar(1e-12) * ee) return;  // along the edge: its corners decide
    const btScalar b = ee * m.dot(dir) - md * dd;
    const btScalar c = ee * (m.length2() - radius * radius) - md * md;
    const btScalar disc = b * b - a * c;
    if (disc < 0) return;
    btScalar t = (-b - std::sqrt(disc)) / a;
    if (t < 0) {
      if (c > 0) return;
      t = 0;
    }
    const btScalar s = (md + t * dd) / ee;
    if (s < 0 || s > 1) return;
    const btVector3 onEdge = p + e * s;
    const btVector3 n = from + dir * t - onEdge;
    Offer(t, onEdge, n.length2() > 0 ? n.normalized() : -dir);
  }
  void processTriangle(btVector3* tri, int, int) override {
    const btVector3 &a = tri[0], &b = tri[1], &c = tri[2];
    btVector3 n = (b - a).cross(c - a);
    const btScalar len = n.length();
    if (len > btScalar(1e-12)) {
      n /= len;
      const btScalar d0 = (from - a).dot(n);
      const btVector3 towards = d0 >= 0 ? n : -n;  // the face's side the sphere starts on
      const btScalar vn = dir.dot(towards);
      if (vn < 0) {
        const btScalar t = (std::abs(d0) - radius) / -vn;
        if (t >= 0) {
          const btVector3 q = from + dir * t - towards * radius;
          if ((b - a).cross(q - a).dot(n) >= 0 && (c - b).cross(q - b).dot(n) >= 0 &&
              (a - c).cross(q - c).dot(n) >= 0) {
            Offer(t, q, towards);
            return;  // a face touch comes before any of its edges
          }
        }
      }
    }
    Edge(a, b);
    Edge(b, c);
    Edge(c, a);
    Corner(a);
    Corner(b);
    Corner(c);
  }
};

}  // namespace engine::physics_detail
