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
  void processTriangle(btVector3* t, int, int) override { Test(t); }
  void Test(const btVector3* t) {
    if (found) return;
    if ((ClosestOnTriangle(centre, t[0], t[1], t[2]) - centre).length2() < radiusSqr) found = true;
  }
};

// The plane of a triangle and the three planes through its edges, perpendicular to it and facing away
// from it (unit normals). A sphere that stays farther than its radius outside any of them cannot touch
// the triangle: most triangles near a cast are ruled out by a few dot products.
struct TrianglePlanes {
  btVector3 normal;
  btScalar offset = 0;
  btVector3 edgeNormal[3];
  btScalar edgeOffset[3] = {0, 0, 0};
};

// False for a triangle without area (its edges and corners are then tested one by one).
inline bool MakeTrianglePlanes(const btVector3* tri, TrianglePlanes& p) {
  btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
  const btScalar len = n.length();
  if (!(len > btScalar(1e-12))) return false;
  n /= len;
  p.normal = n;
  p.offset = n.dot(tri[0]);
  for (int k = 0; k < 3; ++k) {
    const btVector3& a = tri[k];
    const btVector3& b = tri[(k + 1) % 3];
    btVector3 m = (b - a).cross(n);
    const btScalar ml = m.length();
    if (!(ml > btScalar(1e-12))) return false;
    m /= ml;
    p.edgeNormal[k] = m;
    p.edgeOffset[k] = m.dot(a);
  }
  return true;
}

// Slack on the radius when ruling out: rounding never drops a triangle that is touched.
inline constexpr btScalar kRuleOutSlack = btScalar(1e-3);

// Whether a sphere of radius r moving from a to b may touch the triangle of these planes.
inline bool SweepMayTouch(const TrianglePlanes& p, const btVector3& a, const btVector3& b, btScalar r) {
  const btScalar reach = r + kRuleOutSlack;
  const btScalar sa = p.normal.dot(a) - p.offset, sb = p.normal.dot(b) - p.offset;
  if ((sa > reach && sb > reach) || (sa < -reach && sb < -reach)) return false;
  for (int k = 0; k < 3; ++k) {
    if (p.edgeNormal[k].dot(a) - p.edgeOffset[k] > reach && p.edgeNormal[k].dot(b) - p.edgeOffset[k] > reach)
      return false;
  }
  return true;
}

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
  // Triangles from a tree walk: most of those whose boxes overlap the cast's box are nowhere near the
  // sphere (long thin ones on a bend), and are ruled out before the exact test.
  void processTriangle(btVector3* tri, int, int) override {
    if (!MayTouch(tri)) return;
    Test(tri);
  }
  // SweepMayTouch without unit normals (no square roots): the triangle's normal n and the outward edge
  // normals (q - p) x n have the lengths |n| and |q - p| |n|, so distances compare squared.
  bool MayTouch(const btVector3* tri) const {
    const btVector3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
    const btScalar nn = n.length2();
    if (!(nn > btScalar(1e-24))) return true;
    const btVector3 to = from + dir * best;
    const btScalar reach = radius + kRuleOutSlack, reach2 = reach * reach;
    const btScalar sa = n.dot(from - tri[0]), sb = n.dot(to - tri[0]);
    if (sa * sb > 0 && sa * sa > reach2 * nn && sb * sb > reach2 * nn) return false;
    for (int k = 0; k < 3; ++k) {
      const btVector3& p = tri[k];
      const btVector3 e = tri[(k + 1) % 3] - p;
      const btVector3 m = e.cross(n);
      const btScalar limit = reach2 * e.length2() * nn;
      const btScalar da = m.dot(from - p), db = m.dot(to - p);
      if (da > 0 && db > 0 && da * da > limit && db * db > limit) return false;
    }
    return true;
  }
  // The exact first touch of one triangle.
  void Test(const btVector3* tri) {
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
